// The door's ready-made screens: the ENTER pause, the ENTER-or-E page pause, and the
// display of prepared screen files (ANSI or plain, paged at 21 lines).
#pragma once

#include <string_view>

#include "door/door_context.h"
#include "door/input.h"

namespace grapplon::door {

// Waits for ENTER from either side; the answer holds what was typed before it (not
// echoed).
Answer pressEnter(DoorContext& ctx);
// Waits for one key from either side: "E" or "e" is the wish to stop.
Answer pressEnterOrExit(DoorContext& ctx);
// `name` is relative to the game directory; blanks around it are dropped.
void showFile(DoorContext& ctx, std::string_view name, int pauseAfter, int clearFirst);

}  // namespace grapplon::door
