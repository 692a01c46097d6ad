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
struct FileOptions {
  bool pauseAfter = false;  // a pressEnter after the file
  bool clearFirst = false;  // both screens cleared before it; otherwise both cursors go home
};
// Shows a prepared screen file, paged at 21 lines. `name` is relative to the game
// directory; blanks around it are dropped.
//   e.g. showFile(ctx, "open.ans");  showFile(ctx, "news.asc", {.pauseAfter = true, .clearFirst = true});
void showFile(DoorContext& ctx, std::string_view name, const FileOptions& options = {});

}  // namespace grapplon::door
