// The sysop's roster editor, run on the local console only (the word EDITOR).
#pragma once

#include "door/door_context.h"
#include "platform/random.h"

namespace grapplon::roster {

// The menu loop; returns when the sysop chooses Quit (the program then exits 0).
void runEditor(door::DoorContext& ctx, platform::RandomSource& rng);
void deleteUser(door::DoorContext& ctx);
void addComputerWrestler(door::DoorContext& ctx, platform::RandomSource& rng);

}  // namespace grapplon::roster
