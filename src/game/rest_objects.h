// The once-a-match actions: the rest out of the ring and the illegal object, for the
// caller and for the scripted opponent at its trigger levels.
#pragma once

#include "game/game_context.h"

namespace grapplon::game {

// The caller's answers "11" and "12"; each returns the screen that follows it.
Screen restOutOfRing(GameContext& g);
Screen useIllegalObject(GameContext& g);

// At the start of every opponent turn, in this order. The object check returns what it
// did: nothing, showed its lines, or left the caller at 0 or below.
void opponentRestCheck(GameContext& g);
enum class ObjectCheck { notUsed, used, callerPinned };
ObjectCheck opponentObjectCheck(GameContext& g);

}  // namespace grapplon::game
