// The door's ready-made screens: the ENTER pause, the ENTER-or-E page pause, and the
// display of prepared screen files (ANSI or plain, paged at 21 lines).
#pragma once

#include <string_view>

#include "door/door_context.h"

namespace grapplon::door {

void pressEnter(DoorContext& ctx);
void pressEnterOrExit(DoorContext& ctx);
// `name` is relative to the game directory; blanks around it are dropped.
void showFile(DoorContext& ctx, std::string_view name, int pauseAfter, int clearFirst);

}  // namespace grapplon::door
