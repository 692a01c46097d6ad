// The system log (syslog), for what the sysop must learn when there is no screen to tell
// it on: a line the door refuses to take may be the caller's own, so nothing goes there
// or to standard error.
#pragma once

#include <string_view>

namespace grapplon::platform {

// One error message under the name "grapplon", with the process id.
void logToSystem(std::string_view message);

}  // namespace grapplon::platform
