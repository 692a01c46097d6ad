// Seeding the roster with the two computer wrestlers when the game directory has none.
#pragma once

#include "door/door_context.h"

namespace grapplon::roster {

// When no file named player.dat (any letter case) exists in the game directory: clears
// the screens, tells the sysop, and writes records 1 and 2. Returns true when it seeded.
bool seedRoster(door::DoorContext& ctx);

}  // namespace grapplon::roster
