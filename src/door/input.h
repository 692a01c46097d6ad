// The door's one input routine, readAnswer, with keyCode and secondsOfDay, and the
// game's two wrappers askKey and askLine.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door_context.h"

namespace grapplon::door {

// Reads an answer from the caller's line and the local keyboard at once into
// ctx.lastAnswer. Runs the time check, the status refresh, the carrier watch and the
// sysop keys while it waits; a pass that reads nothing blocks until input or the next
// whole second of the clock.
void readAnswer(DoorContext& ctx, int maxLength, int32_t timeoutSeconds, int echoForeground, int echoBackground,
                int autoFinish, std::string_view prompt, int promptForeground, int promptBackground, int promptRow,
                int promptColumn, int echo);

// The 16-bit code of a key text (an extended key gives its scan code x 256); also kept
// in ctx.door.lastKeyCode.
uint16_t keyCode(DoorContext& ctx, std::string_view key);
uint16_t keyCode(std::string_view key);
// Seconds since midnight of the clock's time of day.
int32_t secondsOfDay(const platform::Clock& clock);

// One key, no ENTER; "-1" after 180 seconds.
void askKey(DoorContext& ctx);
// A line ended by ENTER; "-1" after 180 seconds.
void askLine(DoorContext& ctx);

// The door's delay: brings the local screen up to date, then waits on the clock; a
// hang-up of the caller's line ends it early.
void pause(DoorContext& ctx, double seconds);

}  // namespace grapplon::door
