// The watches that give the line back to the BBS: keyboard time-out, time limit, the
// port refresh during silences, and what the door does when the carrier is lost.
#pragma once

#include <cstdint>
#include <string>

#include "door/door_context.h"

namespace grapplon::door {

void checkTime(DoorContext& ctx, int32_t& lastKeyTime);
// "Keyboard timeout after 5.0 minutes . . ." for a time-out of 300 seconds.
std::string keyboardTimeoutMessage(int keyboardTimeout);
void refreshPort(DoorContext& ctx);
[[noreturn]] void carrierLost(DoorContext& ctx);

}  // namespace grapplon::door
