// The league's two runs and its report, as the mailer's events and cron start them:
//   import  every packet the links delivered, checked, and applied in sequence per origin
//   export  what changed on this board since the last export, as one packet for the
//           links (and at the hub, the league scoreboard and the forwarding of members'
//           packets to the others)
//   status  where the league stands on this board
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "league/config.h"
#include "league/store.h"
#include "roster/player_file.h"

namespace grapplon::league {

struct ImportReport {
  bool busy = false;  // another import or export held the league lock
  int applied = 0, held = 0, refused = 0, duplicates = 0;
};

// Scans the inbound of each link this board takes packets from (a member: the hub's;
// the hub: each member's) and league/held/. A packet is refused, with one line in
// league.log, moved to league/refused/<reason>/ and nothing else changed, when it is
// corrupt (short, lengths that disagree, check sum), forged (tag), future (a newer format
// version or season), league (another league), stale-epoch (an older season), unknown
// (origin not in the league), wrong-link (delivered by a link that may not deliver it),
// replay (a sequence already applied, with other bytes) or duplicate (the same bytes
// again: logged as information). A packet past a gap waits in league/held/ until the
// packets before it arrive. `now` is UTC seconds.
ImportReport importPackets(const LeagueConfig& config, const std::filesystem::path& gameDir, uint64_t now);

struct ExportReport {
  uint64_t sequence = 0;  // of the packet made, 0 when there was nothing to send
  int wrestlers = 0, gone = 0, halves = 0, resends = 0;
  bool scores = false;
  int waiting = 0;  // queued files not handed to binkd (a link busy)
};

ExportReport exportPackets(const LeagueConfig& config, const std::filesystem::path& gameDir, uint64_t now);

// Writes the status report; returns 1 when a gap has waited longer than the hold time
// (so cron mails the sysop), 0 otherwise.
int writeStatus(const LeagueConfig& config, const std::filesystem::path& gameDir, uint64_t now,
                std::ostream& out);

// The league scoreboard: every home wrestler on the roster and every remote one, by
// score, then wins, then board and id.
std::vector<ScoreRow> rankLeague(const LeagueConfig& config, const std::filesystem::path& gameDir,
                                 const LeagueState& state, const std::vector<RemoteWrestler>& remote);

// One match half for another board, appended to league/outq.dat for the next export.
// With `localOwner`, the line also carries this board's own half of the match (the
// owner of the caller's record and its outcome), which export makes sure is counted.
struct LocalHalf {
  std::string owner;
  roster::Outcome outcome = roster::Outcome::even;
};
void queueHalf(const std::filesystem::path& gameDir, const MatchHalf& half,
               const std::optional<LocalHalf>& local = std::nullopt);

// A match of this board's caller (record `playerRecordNo`) against a league wrestler:
// the other half queued for its home, then the caller's half counted on the roster at
// once, exactly once (through the roster's intent, by match). A node killed between the
// two leaves the queued line, and the next export counts the caller's half from it.
// Returns the caller's record as written. `afterQueued` lets a test stop in between.
roster::WrestlerRecord recordLeagueMatch(const std::filesystem::path& gameDir, roster::PlayerFile& roster,
                                         int playerRecordNo, roster::Outcome callerOutcome,
                                         const MatchHalf& half,
                                         const std::function<void()>& afterQueued = {});

}  // namespace grapplon::league
