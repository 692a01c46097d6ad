// The sysop's keys at the local console: time and level, the BBS toggles, the display,
// the help block, sending the caller back, the command shell and the chat.
#pragma once

#include <cstdint>

#include "display/screen_helpers.h"
#include "door/door_context.h"

namespace grapplon::door {

enum class SysopKeyResult {
  handled,
  endsAnswer,  // the sysop's ESC during a chat: the answer being read ends at once
};

// Called by readAnswer for every local key, after its character (if printable) went
// into the answer, with the key's 16-bit code (keyCode); the code names the key
// (platform::keyOfCode) and the keys are dispatched by name.
SysopKeyResult sysopKey(DoorContext& ctx, uint16_t code);
void sysopShell(DoorContext& ctx);
void sysopChat(DoorContext& ctx);
void redrawScreen(DoorContext& ctx, const display::SavedScreen& saved);

}  // namespace grapplon::door
