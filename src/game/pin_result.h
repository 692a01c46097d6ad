// The end of every match: the result recorded, then the pin and the referee's count.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// Records the match (recordMatch), then shows the pin, the count and the winner; leads
// to the scoreboard question.
Screen pinCount(GameContext& g);
// Both halves of the result on the roster (or the caller's half and the league half
// against a league wrestler); the roster is closed. Returns the screen after the match.
Screen recordMatch(GameContext& g);

}  // namespace grapplon::game
