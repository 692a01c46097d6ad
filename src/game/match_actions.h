// The match's actions on screen: a move resolved and shown for either side, the caller's
// rest and object, and the two checks at the start of the scripted opponent's turn.
// Each caller action returns the screen that follows it.
#pragma once

#include "game/game_context.h"
#include "game/moves.h"
#include "platform/colours.h"

namespace grapplon::game {

// Resolves move 1-10 for `side`: roll, strength, bar and the two commentary lines. For
// the caller it then hands over (pin count at once, or a pause and the opponent's turn);
// for the opponent it returns Screen::pinCount when the caller is down, otherwise
// Screen::opponentTurn, meaning the opponent's turn goes on.
Screen resolveMove(GameContext& g, Side side, int move);

// The caller's answers "11" and "12".
Screen restOutOfRing(GameContext& g);
Screen useIllegalObject(GameContext& g);

// At the start of every opponent turn, in this order. The object check returns what it
// did: nothing, showed its lines, or left the caller at 0 or below.
void opponentRestCheck(GameContext& g);
enum class ObjectCheck { notUsed, used, callerPinned };
ObjectCheck opponentObjectCheck(GameContext& g);

// A line of the announcer (row 1) or the commentator (row 2), and the rest of the
// match's rows: colour, column 1, a line break, mark-up on.
void matchLine(GameContext& g, int row, std::string_view text, int colour = pc::kLightRed);
// Clears rows 1 and 2, where the announcer and the commentator speak.
void clearCommentary(GameContext& g);
// The strength number of row 17 (caller) or 19 (opponent), from column 52.
void showStrength(GameContext& g, int row, int strength);
// The current record, read again from the roster held open for the match.
const roster::WrestlerRecord& readMatchRecord(GameContext& g, int recordNo);

}  // namespace grapplon::game
