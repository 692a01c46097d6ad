// How a door on Windows is told that a new door has taken its node over: an event named
// for its process, made by the door itself (hangup_signals_win32.cpp) in the session's
// own namespace with the default security of its user, so that only that user's
// processes (and the administrators') can set it (node_lock_win32.cpp).
#pragma once

#include <string>

namespace grapplon::platform {

inline std::wstring takeOverEventName(unsigned long pid) { return L"Local\\grapplon-take-over-" + std::to_wstring(pid); }

}  // namespace grapplon::platform
