// The game's screen loop: every screen runs and returns the screen that comes next.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// Runs one screen.
Screen runScreen(GameContext& g, Screen s);
// The screen loop: from `first` until the session ends (SessionEnd propagates).
void runGame(GameContext& g, Screen first = Screen::startUp);

}  // namespace grapplon::game
