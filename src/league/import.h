// `grapplon --league import`: every packet the links delivered, checked, and applied in
// sequence per origin board.
//
// It scans the inbound of each link this board takes packets from (a member: the hub's;
// the hub: each member's), league/held/ and binkd's non-secure inbound. A file is read
// header first and only when it is a regular file no longer than any packet can be. A
// packet is refused, with one line in league.log, moved to league/refused/<reason>/ and
// nothing else changed, for a reason of refusal.h. A packet past a gap waits in
// league/held/ until the packets before it arrive. One file that cannot be taken never
// stops the others.
#pragma once

#include <cstdint>
#include <filesystem>

#include "league/config.h"
#include "platform/system_calls.h"

namespace grapplon::league {

struct ImportReport {
  bool busy = false;  // another import or export held the league lock
  int applied = 0, held = 0, refused = 0, duplicates = 0;
};

// `now` is UTC seconds. Every file call goes through `calls`.
ImportReport importPackets(const LeagueConfig& config, const std::filesystem::path& gameDir, uint64_t now,
                           platform::SystemCalls& calls = platform::realSystemCalls());

}  // namespace grapplon::league
