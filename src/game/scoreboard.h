// The scoreboard: scores.fmt rewritten, every wrestler ranked by score, then every
// wrestler's wins and losses in roster order.
#pragma once

#include "door/door_context.h"
#include "game/roster_state.h"
#include "league/game_view.h"

namespace grapplon::game {

// In a league, a third screen follows: the league scoreboard (showLeagueScoreboard).
void showScoreboard(door::DoorContext& ctx, RosterState& state);
// The league's scoreboard as the hub published it, twenty wrestlers a page, each with
// its board's tag.
void showLeagueScoreboard(door::DoorContext& ctx, const league::LeagueView& view);

}  // namespace grapplon::game
