// The caller's turn of the match, and a move resolved on screen for either side.
#pragma once

#include "game/game_context.h"
#include "game/moves.h"

namespace grapplon::game {

// The strength lines, the move prompt and the dispatch of the answer (a move 1-10, "11"
// to rest, "12" for the illegal object).
Screen callerTurn(GameContext& g);

// Resolves move 1-10 for `side`: roll, strength, bar and the two commentary lines. For
// the caller it then hands over (pin count at once, or a pause and the opponent's turn);
// for the opponent it returns Screen::pinCount when the caller is down, otherwise
// Screen::opponentTurn, meaning the opponent's turn goes on.
Screen resolveMove(GameContext& g, Side side, int move);

}  // namespace grapplon::game
