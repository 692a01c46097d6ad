// What the door shows the sysop alone on the local screen when a run cannot go on: the
// large red "ERROR!" banner with a line under it, and the short wait that a local key
// cuts short. The caller sees none of it.
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace grapplon::door {

// Clears all 25 rows of the local screen, rings the bell and draws "ERROR!" in large
// letters of "#", blinking bright white on red, from row 8, column 20.
void showErrorBanner(DoorContext& ctx);
// Writes `text` on the local screen at (row, col) in the given colours (16 and up blink);
// the cursor is left behind it.
void writeLocalAt(DoorContext& ctx, int row, int col, std::string_view text, int foreground, int background);
// Waits up to `seconds`; a key on the local keyboard ends the wait at once (and is used up).
void waitForLocalKey(DoorContext& ctx, double seconds);

}  // namespace grapplon::door
