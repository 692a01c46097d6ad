// `grapplon --league status`: where the league stands on this board: per board, the last
// packet applied, when the last came, what is held and for how long; what was refused
// in the last seven days by reason; what waits in binkd's outbound, and busy flags a
// killed binkd left.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "league/config.h"
#include "league/store.h"

namespace grapplon::league {

// Writes the report; returns 1 when a gap has waited longer than the hold time (so cron
// mails the sysop), 0 otherwise. `now` is UTC seconds.
int writeStatus(const LeagueConfig& config, const LeagueFiles& files, uint64_t now, std::ostream& out);

// The sequence numbers of the packets of `origin` held in league/held/, in order.
std::vector<uint64_t> heldSequences(const LeagueConfig& config, const LeagueFiles& files, uint16_t origin);

}  // namespace grapplon::league
