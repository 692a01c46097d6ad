// Every screen of the game: each runs and returns the screen that comes next.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// Start-up and main menu.
Screen startUp(GameContext& g);
Screen welcomeBack(GameContext& g);
Screen offerScoreboard(GameContext& g);
Screen mainMenu(GameContext& g);
Screen showInstructions(GameContext& g);
Screen quitToBbs(GameContext& g);

// The match.
Screen chooseOpponent(GameContext& g);
Screen askOpponentNumber(GameContext& g);
Screen introduceWrestlers(GameContext& g);
Screen drawMatchScreen(GameContext& g);
Screen callerTurn(GameContext& g);
Screen opponentTurn(GameContext& g);
Screen pinCount(GameContext& g);
Screen recordMatch(GameContext& g);

// Runs one screen.
Screen runScreen(GameContext& g, Screen s);
// The screen loop: from `first` until the session ends (SessionEnd propagates).
void runGame(GameContext& g, Screen first = Screen::startUp);

}  // namespace grapplon::game
