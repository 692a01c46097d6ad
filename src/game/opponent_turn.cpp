// The scripted opponent's turn: its strength shown, the rest and object checks, then
// the next move of its ten-move script, which runs round as a ring.
#include "game/opponent_turn.h"

#include "display/screen_helpers.h"
#include "game/caller_turn.h"
#include "game/match_output.h"
#include "game/match_rules.h"
#include "game/rest_objects.h"

namespace grapplon::game {

namespace {
constexpr int16_t kScriptLength = 10;
}

Screen opponentTurn(GameContext& g) {
  showStrength(g, 19, g.match.opponentStrength);
  clearCommentary(g);
  readMatchRecord(g, g.roster.opponentRecordNo);
  opponentRestCheck(g);
  const ObjectCheck object = opponentObjectCheck(g);
  if (object == ObjectCheck::callerPinned) return Screen::pinCount;

  int16_t step = g.match.scriptStep;
  if (step < 1 || step > kScriptLength) step = 1;
  // The checks have just read the opponent's record into the current one.
  const int move = g.roster.current.scriptMoves[static_cast<size_t>(step - 1)];
  if (isMove(move)) {
    if (object == ObjectCheck::used) clearCommentary(g);
    if (resolveMove(g, Side::opponent, move) == Screen::pinCount) return Screen::pinCount;
  }
  g.match.scriptStep = static_cast<int16_t>(step == kScriptLength ? 1 : step + 1);

  return g.match.callerStrength > 0 && g.match.opponentStrength > 0 ? Screen::callerTurn : Screen::pinCount;
}

}  // namespace grapplon::game
