// The start-up and the main menu: the start-up screen, the greeting of a returning caller,
// the offer of the scoreboard, the menu, the instructions and the way back to the BBS.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// The door's start-up, then the opening screens.
Screen startUp(GameContext& g);
// The start-up screen split in two: the part above hands over to the door start-up, and
// this second half follows it. A session whose line is already set up (a test, or a
// front end that did the door's work itself) enters here. From the ANSI check on: the title block, the opening screen, the roster seeded if
// missing, and the caller looked up. Returns welcomeBack or createWrestler.
Screen openingScreens(GameContext& g);
Screen welcomeBack(GameContext& g);
Screen offerScoreboard(GameContext& g);
Screen mainMenu(GameContext& g);
Screen showInstructions(GameContext& g);
Screen quitToBbs(GameContext& g);

}  // namespace grapplon::game
