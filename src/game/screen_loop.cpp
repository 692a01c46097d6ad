/*
 * Runs the game as a state machine. runScreen maps a Screen value to the function behind it and
 * gives back the value that comes next, and runGame feeds that value straight into the following
 * call. What the screens share travels in the GameContext.
 */
#include "game/screen_loop.h"

#include <stdexcept>

#include "game/caller_turn.h"
#include "game/creation.h"
#include "game/match_setup.h"
#include "game/opponent_turn.h"
#include "game/pin_result.h"
#include "game/scoreboard.h"
#include "game/startup_menu.h"

namespace grapplon::game {

// The scoreboard and the wrestler creation name no successor of their own, so the main menu is set
// here as the screen after both.
Screen runScreen(GameContext& g, Screen s) {
  switch (s) {
    case Screen::startUp:
      return startUp(g);
    case Screen::welcomeBack:
      return welcomeBack(g);
    case Screen::offerScoreboard:
      return offerScoreboard(g);
    case Screen::showScoreboard:
      game::showScoreboard(g.door, g.roster);
      return Screen::mainMenu;
    case Screen::mainMenu:
      return mainMenu(g);
    case Screen::showInstructions:
      return showInstructions(g);
    case Screen::createWrestler:
      game::createWrestler(g.door, g.roster);
      return Screen::mainMenu;
    case Screen::chooseOpponent:
      return chooseOpponent(g);
    case Screen::askOpponentNumber:
      return askOpponentNumber(g);
    case Screen::introduceWrestlers:
      return introduceWrestlers(g);
    case Screen::drawMatchScreen:
      return drawMatchScreen(g);
    case Screen::callerTurn:
      return callerTurn(g);
    case Screen::opponentTurn:
      return opponentTurn(g);
    case Screen::pinCount:
      return pinCount(g);
    case Screen::quitToBbs:
      return quitToBbs(g);
  }
  // Reached only by a value that has no case above.
  throw std::logic_error("unknown screen");
}

void runGame(GameContext& g, Screen first) {
  // The loop has no exit condition, so only an exception thrown by a screen leaves it.
  for (Screen s = first;;) s = runScreen(g, s);
}

}  // namespace grapplon::game
