// The two ways a door session ends: endSession (farewell, drop file written back, line
// closed) and errorReport (the error on the local screen and one line in GTHOLD.ERR).
// Both finish by throwing platform::SessionEnd, which only main catches.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "door/door_context.h"
#include "platform/clock.h"

namespace grapplon::door {

// Whether the caller gets the farewell lines before the door hands the line back.
enum class Farewell { show, skip };

// Writes the drop file back, gives the line back and ends the run.
[[noreturn]] void endSession(DoorContext& ctx, Farewell farewell);
[[noreturn]] void errorReport(DoorContext& ctx, int code, int location);
// The same, with a line of explanation for the sysop below the error's name.
[[noreturn]] void errorReport(DoorContext& ctx, int code, int location, std::string_view detail);
// The name of an error code ("File not found", ... "Undefined error").
std::string errorName(int code);
// The line errorReport appends to GTHOLD.ERR, CR LF included.
std::string errorLogLine(int code, int location, const platform::CivilTime& when);
// The error code a failure is reported under: a DoorError's own code; for a stray
// standard exception the nearest code (7 out of memory, 9 out of range, ...), else 0.
int errorCodeOf(const std::exception& e);
// The handler of every failure that reaches main: errorReport with its code and location.
[[noreturn]] void reportException(DoorContext& ctx, const std::exception& e);

}  // namespace grapplon::door
