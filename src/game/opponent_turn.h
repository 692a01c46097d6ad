// The scripted opponent's turn of the match.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// Its strength shown, the rest and object checks, then the next move of its script.
Screen opponentTurn(GameContext& g);

}  // namespace grapplon::game
