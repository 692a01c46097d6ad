// The once-a-match actions: the rest out of the ring and the illegal object, for the
// caller (answers "11" and "12") and for the scripted opponent at its trigger levels.
#include "game/rest_objects.h"

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/prompts.h"
#include "game/match_output.h"
#include "game/match_rules.h"
#include "platform/colours.h"

namespace grapplon::game {

namespace {

// Waits for Enter, then picks the next screen from the opponent's strength: at 0 or below the
// match goes to the pin count, otherwise the opponent moves. Both caller actions end here once
// they have been spent.
Screen afterCallerAction(GameContext& g) {
  door::pressEnter(g.door);
  return g.match.opponentStrength <= 0 ? Screen::pinCount : Screen::opponentTurn;
}

void restLines(GameContext& g, const std::string& ringName) {
  matchLine(g, 1, "Announcer :" + ringName + " Makes it out of the ring!");
  matchLine(g, 2, "Commentator : He better get all the rest he can out there!");
}

void objectLines(GameContext& g, const std::string& ringName, int objectCode) {
  matchLine(g, 1, "Announcer : Wait a minute.. what's that in " + ringName + " hand?");
  matchLine(g, 2, "Commentator : Dorvo, it looks like a ..." + std::string(objectName(objectCode)));
}

void objectResultLines(GameContext& g, bool objectHit) {
  clearCommentary(g);
  if (objectHit) {
    matchLine(g, 1, "Announcer : Wow! What a blow!");
    matchLine(g, 2, "Commentator : And the Ref didn't see Nuthin'!");
  } else {
    matchLine(g, 1, "Announcer : Wow! That would have done some damage..");
    matchLine(g, 2, "Commentator : If the Ref hadn't caught it in time!");
  }
}

// Rolls for the object; on a hit takes its damage from `victim` and shortens the bar
// on `barRow`. Returns whether it connected.
bool swingObject(GameContext& g, int objectCode, int16_t& victim, int barRow) {
  // The generator is reseeded just before the roll, and the roll is made before any damage is
  // looked up.
  reseedFromClock(g);
  const int roll = rollOneToTen(g);
  // A miss leaves here with the victim's strength and bar untouched.
  if (!objectConnects(objectCode, roll)) return false;
  const int damage = objectDamage(objectCode);
  // The result may fall below zero and is kept that way: strength 5 less damage 8 gives -3. The
  // callers test for 0 or below, so no clamp is needed.
  victim = static_cast<int16_t>(victim - damage);
  display::clearToEol(g.door, {.row = barRow, .column = victim - damage});
  return true;
}

}  // namespace

Screen restOutOfRing(GameContext& g) {
  // A second try costs nothing but the two lines: strength stays as it is and the caller gets his
  // turn again, without a wait for Enter.
  if (g.match.callerRested) {
    matchLine(g, 1, "Announcer :" + g.callerRingName + " Tries to get out of the ring");
    matchLine(g, 2, "Commentator : He was lucky to get to rest ONCE...");
    return Screen::callerTurn;
  }
  restLines(g, g.callerRingName);
  g.match.callerStrength = restedStrength(g.match.callerStrength);
  g.match.callerRested = true;
  return afterCallerAction(g);
}

Screen useIllegalObject(GameContext& g) {
  // As with the rest, a spent object hands the turn back to the caller instead of passing it to
  // the opponent.
  if (g.match.callerObjectUsed) {
    matchLine(g, 1, "Announcer : " + g.callerRingName + " Lost his illegal weapon.");
    return Screen::callerTurn;
  }
  const int objectCode = readMatchRecord(g, g.roster.playerRecordNo).illegalObject;
  clearCommentary(g);
  objectLines(g, g.callerRingName, objectCode);
  door::pressEnter(g.door);
  const bool objectHit = swingObject(g, objectCode, g.match.opponentStrength, kOpponentBarRow);
  objectResultLines(g, objectHit);
  // Set on a hit and on a miss alike, so the caller gets one swing a match.
  g.match.callerObjectUsed = true;
  return afterCallerAction(g);
}

void opponentRestCheck(GameContext& g) {
  const roster::WrestlerRecord& record = readMatchRecord(g, g.roster.opponentRecordNo);
  // restTurn is compared with strength, not with a turn count. With restTurn 20, a strength of 21
  // returns here, while 20 or less takes the rest unless it is already used.
  if (record.restTurn < g.match.opponentStrength || g.match.opponentRested) return;
  restLines(g, g.opponentRingName);
  g.match.opponentStrength = restedStrength(g.match.opponentStrength);
  g.match.opponentRested = true;
  // The wait keeps the rest lines readable, because opponentObjectCheck, which runs next, begins
  // by clearing the commentary.
  door::pressEnter(g.door);
}

ObjectCheck opponentObjectCheck(GameContext& g) {
  clearCommentary(g);
  const roster::WrestlerRecord& record = readMatchRecord(g, g.roster.opponentRecordNo);
  // The same kind of trigger as the rest, but tested against the strength that opponentRestCheck
  // has left behind.
  if (record.objectTurn < g.match.opponentStrength || g.match.opponentObjectUsed) return ObjectCheck::notUsed;
  const int objectCode = record.illegalObject;
  objectLines(g, g.opponentRingName, objectCode);
  door::pressEnter(g.door);
  const bool objectHit = swingObject(g, objectCode, g.match.callerStrength, kCallerBarRow);
  objectResultLines(g, objectHit);
  door::pressEnter(g.door);
  g.match.opponentObjectUsed = true;
  // Only the caller's strength can have dropped here, so it alone decides whether the opponent's
  // turn ends in a pin.
  return g.match.callerStrength <= 0 ? ObjectCheck::callerPinned : ObjectCheck::used;
}

}  // namespace grapplon::game
