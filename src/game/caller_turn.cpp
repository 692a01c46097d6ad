// The caller's turn of the match: the strength lines, the move prompt and the
// dispatch of the answer; and a move resolved on screen for either side.
#include "game/caller_turn.h"

#include <array>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/prompts.h"
#include "game/match_output.h"
#include "game/match_rules.h"
#include "game/rest_objects.h"
#include "platform/colours.h"

namespace grapplon::game {

namespace {

// An answer's move is its index plus one, so "10" at index 9 gives 10. The text must match in
// full: "07" is no move.
constexpr std::array<std::string_view, 10> kMoveAnswers{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// The move number of an answer, compared as exact text; 0 when it is not a move.
int moveOfAnswer(std::string_view answer) {
  for (size_t i = 0; i < kMoveAnswers.size(); ++i) {
    if (answer == kMoveAnswers[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

// Any reseed has to come before the roll it is meant for. A move that needs no roll passes 0 to
// applyMove, which works on g.match, so the strengths tested below are those after the move.
Screen resolveMove(GameContext& g, Side side, int move) {
  int roll = 0;
  if (needsRoll(move)) {
    if (reseedsBeforeRoll(side, move)) reseedFromClock(g);
    roll = rollOneToTen(g);
  }
  MoveResolution res = applyMove(g.match, side, move, roll, g.callerRingName, g.opponentRingName);
  if (res.hit) display::clearToEol(g.door, {.row = res.barRow, .column = res.clearColumn});
  matchLine(g, 1, res.lines.announcer);
  matchLine(g, 2, res.lines.commentator);

  if (side == Side::caller) {
    // Exactly 0 already counts as down. Only the other side's strength is tested for whoever
    // moved.
    if (g.match.opponentStrength <= 0) return Screen::pinCount;
    door::pressEnter(g.door);
    return Screen::opponentTurn;
  }
  return g.match.callerStrength <= 0 ? Screen::pinCount : Screen::opponentTurn;
}

Screen callerTurn(GameContext& g) {
  display::displayText(g.door, strengthLabel(g.callerRingName),
                       {.foreground = pc::kLightMagenta, .row = 17, .column = 1, .markup = true});
  showStrength(g, 17, g.match.callerStrength);
  display::displayText(g.door, strengthLabel(g.opponentRingName),
                       {.foreground = pc::kLightMagenta, .row = 19, .column = 1, .markup = true});
  // The prompt is 21 characters long, so column 22 is where the answer is typed; this wipes the
  // one left from the previous turn.
  display::clearToEol(g.door, {.row = 16, .column = 22});
  display::displayText(g.door, "Please Select Move : ",
                       {.foreground = pc::kLightCyan, .row = 16, .column = 1, .markup = true});
  const std::string answer = door::askLine(g.door).text;
  // Cleared only after the answer, so the lines of the last action stay readable while the prompt
  // waits.
  clearCommentary(g);

  if (int move = moveOfAnswer(answer); move != 0) return resolveMove(g, Side::caller, move);
  if (answer == "11") return restOutOfRing(g);
  if (answer == "12") return useIllegalObject(g);
  if (answer == "13") {
    // Gives up the match: strength 0 is the state that resolveMove also sends to the pin count.
    g.match.callerStrength = 0;
    return Screen::pinCount;
  }
  // An unknown answer names this same screen again, so the prompt returns and no turn is lost.
  return Screen::callerTurn;
}

}  // namespace grapplon::game
