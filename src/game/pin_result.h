// The end of every match: the pin and the referee's count, and the result recorded.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

Screen pinCount(GameContext& g);
Screen recordMatch(GameContext& g);

}  // namespace grapplon::game
