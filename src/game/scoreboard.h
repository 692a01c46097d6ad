// The scoreboard: scores.fmt rewritten, every wrestler ranked by score, then every
// wrestler's wins and losses in roster order.
#pragma once

#include "door/door_context.h"
#include "roster/roster_state.h"

namespace grapplon::game {

void showScoreboard(door::DoorContext& ctx, roster::RosterState& state);

}  // namespace grapplon::game
