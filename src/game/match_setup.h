// Setting up a match: the opponent list, the typed choice, the introduction of both
// wrestlers and the match screen.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

Screen chooseOpponent(GameContext& g);
Screen askOpponentNumber(GameContext& g);
Screen introduceWrestlers(GameContext& g);
Screen drawMatchScreen(GameContext& g);

}  // namespace grapplon::game
