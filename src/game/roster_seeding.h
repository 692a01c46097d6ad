// A game directory without a roster is seeded at start-up, and the sysop is told.
#pragma once

#include "door/door_context.h"

namespace grapplon::game {

// When no file named player.dat (any letter case) exists in the game directory: clears
// the screens, tells the sysop, and writes records 1 and 2. Returns true when it seeded.
bool seedRoster(door::DoorContext& ctx);

}  // namespace grapplon::game
