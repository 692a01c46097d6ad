// The start-up screen split in two: the part that hands over to the door start-up, and
// the opening screens that follow it. A session whose line is already set up (a test, or
// a front end that did the door's work itself) enters at the second half.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// From the ANSI check on: the title block, the opening screen, the roster seeded if
// missing, and the caller looked up. Returns welcomeBack or createWrestler.
Screen openingScreens(GameContext& g);

}  // namespace grapplon::game
