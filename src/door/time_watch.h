// The watches that give the line back to the BBS: keyboard time-out, time limit, the
// port refresh during silences, and what the door does when the carrier is lost.
#pragma once

#include <cstdint>
#include <string>

#include "door/door_context.h"

namespace grapplon::door {

void checkTime(DoorContext& ctx, int32_t& lastKeyTime);
// Whole seconds from `now` (seconds of the day) until checkTime next has something to do
// for a caller silent since `lastKeyTime`: the keyboard time-out, or a refresh window of
// a line the refresh closes and opens again (a serial device); at least 1. The time
// limit moves only with the status update and sysop keys.
int32_t secondsUntilTimeCheckDue(const DoorContext& ctx, int32_t lastKeyTime, int32_t now);
// "Keyboard timeout after 5.0 minutes . . ." for a time-out of 300 seconds.
std::string keyboardTimeoutMessage(int keyboardTimeout);
void refreshPort(DoorContext& ctx);
// True once the session has nothing more to wait for: its time is up, the caller has
// been idle past the keyboard time-out, or a hang-up was signalled. Output the line holds
// back is dropped from then on, so that the watches can end the session on time.
bool sessionIsOver(DoorContext& ctx);
[[noreturn]] void carrierLost(DoorContext& ctx);

}  // namespace grapplon::door
