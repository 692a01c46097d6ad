// `grapplon --league export`: what changed on this board since the last export, as
// packets for the links: new, changed and deleted home wrestlers, the match halves the
// nodes queued, resends for gaps that waited the hold time, the request of a new member
// for the league so far; at the hub also the member list and the league scoreboard
// whenever they changed. More than a packet may hold goes in the next packets
// (kMaxWrestlersPerPacket, kMaxHalvesPerPacket), so no packet is ever longer than
// kMaxPacketSize.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "league/config.h"
#include "league/store.h"
#include "platform/system_calls.h"

namespace grapplon::league {

struct ExportReport {
  uint64_t sequence = 0;  // of the last packet made, 0 when there was nothing to send
  int packets = 0;
  int wrestlers = 0, gone = 0, halves = 0, resends = 0;
  bool scores = false;
  int waiting = 0;  // queued files not handed to binkd (a link busy)
};

ExportReport exportPackets(const LeagueConfig& config, const std::filesystem::path& gameDir, uint64_t now,
                           platform::SystemCalls& calls = platform::realSystemCalls());

// The league scoreboard: every home wrestler on the roster and every remote one, by
// score, then wins, then board and id; at most kMaxScoreRows rows.
std::vector<ScoreRow> rankLeague(const LeagueConfig& config, const LeagueFiles& files, const LeagueState& state,
                                 const std::vector<RemoteWrestler>& remote);

}  // namespace grapplon::league
