// The game's context: the door context it runs in, the roster state, the match in
// progress and the source of chance. One per run, passed by reference.
#pragma once

#include <cstdint>
#include <string>

#include "door/door_context.h"
#include "platform/random.h"
#include <optional>

#include "league/game_view.h"
#include "roster/player_file.h"
#include "game/roster_state.h"

namespace grapplon::game {

struct MatchState {
  int16_t callerStrength = 80;
  int16_t opponentStrength = 80;
  int16_t scriptStep = 1;
  bool callerRested = false;
  bool callerObjectUsed = false;
  bool opponentRested = false;
  bool opponentObjectUsed = false;
};

// The screens of the game. Each screen runs and names the next; a loop calls them, so
// the chain never grows a stack.
enum class Screen {
  startUp,
  welcomeBack,
  offerScoreboard,
  showScoreboard,
  mainMenu,
  showInstructions,
  createWrestler,
  chooseOpponent,
  askOpponentNumber,
  introduceWrestlers,
  drawMatchScreen,
  callerTurn,
  opponentTurn,
  pinCount,
  quitToBbs,
};

struct GameContext {
  GameContext(door::DoorContext& d, platform::RandomSource& r) : door(d), rng(r) {}

  door::DoorContext& door;
  platform::RandomSource& rng;
  RosterState roster;
  MatchState match;
  // The two ring names as shown: caller text, through display::literalText.
  std::string callerRingName;
  std::string opponentRingName;
  // The roster, held open from the opponent list until the result is recorded.
  std::optional<roster::PlayerFile> rosterFile;
  // The count of records when the opponent list was shown.
  int listedCount = 0;
  // In a league: the other boards' wrestlers, listed after the local ones as numbers
  // listedCount + 1 on, and the one chosen for this match.
  std::optional<league::LeagueView> league;
  std::optional<league::LeagueOpponent> remoteOpponent;
  // The roster joined for the rest of the visit, from the caller's look-up on. The sysop
  // editor renumbers records and waits for a roster no node has open, so it cannot shift
  // the caller's record number while the caller is on line, even between screens.
  std::optional<roster::PlayerFile> visitRoster;
};

}  // namespace grapplon::game
