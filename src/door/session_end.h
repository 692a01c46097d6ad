// The two ways a door session ends: endSession (farewell, drop file written back, line
// closed) and errorReport (the error on the local screen and one line in GTHOLD.ERR).
// Both finish by throwing platform::SessionEnd, which only main catches.
#pragma once

#include <string>
#include <string_view>

#include "door/door_context.h"

namespace grapplon::door {

[[noreturn]] void endSession(DoorContext& ctx, std::string_view mode);
[[noreturn]] void errorReport(DoorContext& ctx, int code, int location);
// The name of an error code ("File not found", ... "Undefined error").
std::string errorName(int code);

}  // namespace grapplon::door
