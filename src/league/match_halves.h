// A match against another board's wrestler, as this board's nodes record it: the half
// for the wrestler's home goes into league/outq.dat for the next export, and the
// caller's own half is counted on the roster at once, exactly once. The game's outcome
// and the league's half outcome are converted here and nowhere else.
//
// outq.dat, one line a match, appended by the nodes with O_APPEND and flushed:
//   <match number> <home board> <wrestler id> <their outcome> [<our outcome> <owner>]
// outcomes 1 win, 2 loss, 3 even (HalfOutcome's numbers); the owner is the caller's
// record's owner, to the end of the line. A last line without its LF was cut off by a
// crash and is never read; the next line written ends it first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "league/packet.h"
#include "roster/player_file.h"

namespace grapplon::league {

HalfOutcome halfOutcomeOf(roster::Outcome outcome);
roster::Outcome rosterOutcomeOf(HalfOutcome outcome);
const char* outcomeWord(HalfOutcome outcome);

inline constexpr const char* kQueueFileName = "outq.dat";

// This board's own half of a match against another board's wrestler: the owner of the
// caller's record and its outcome.
struct LocalHalf {
  std::string owner;
  roster::Outcome outcome = roster::Outcome::even;
  bool operator==(const LocalHalf&) const = default;
};

struct QueuedHalf {
  MatchHalf half;  // matchBoard is this board's, and not in the line
  std::optional<LocalHalf> local;
};
// The line for outq.dat, with its LF.
std::string encodeQueuedHalf(const QueuedHalf& queued);
// A line without its LF; nothing when it is not one (the board's id fills matchBoard).
std::optional<QueuedHalf> decodeQueuedHalf(std::string_view line, uint16_t thisBoard);

// One match half for another board, appended to league/outq.dat for the next export.
void queueHalf(const std::filesystem::path& gameDir, const MatchHalf& half,
               const std::optional<LocalHalf>& local = std::nullopt);

// This board's own half, counted once (its key is "local-<match number>") on the record
// of `owner`, wherever the editor has moved it; nothing when the owner has no record now.
void countLocalHalf(roster::PlayerFile& roster, const std::string& owner, uint64_t matchNumber,
                    roster::Outcome outcome);

// A match of this board's caller (record `playerRecordNo`) against a league wrestler:
// the other half queued for its home, then the caller's half counted on the roster at
// once, exactly once. A node killed between the two leaves the queued line, and the next
// export counts the caller's half from it. Returns the caller's record as written.
// `afterQueued` lets a test stop in between.
roster::WrestlerRecord recordLeagueMatch(const std::filesystem::path& gameDir, roster::PlayerFile& roster,
                                         int playerRecordNo, roster::Outcome callerOutcome,
                                         const MatchHalf& half,
                                         const std::function<void()>& afterQueued = {});

}  // namespace grapplon::league
