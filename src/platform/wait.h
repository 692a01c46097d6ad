// The door's one blocking wait, over the operating system's handles: every wait of the
// door (the answer loop, the terminal check, pauses, a hang-up's wake-up) ends up here,
// through the clock. This header is the same for every system; wait.cpp implements it
// with poll on Linux, and a Windows build puts its own file (WaitForMultipleObjects) in
// its place.
#pragma once

#include <cstdint>
#include <span>

namespace grapplon::platform {

// Something a wait can block on: a descriptor on Linux, a HANDLE on Windows, kept as a
// number wide enough for either.
using WaitHandle = intptr_t;
inline constexpr WaitHandle kNoWaitHandle = -1;

struct Waitable {
  // What ends a wait on the handle: input (something to read, or the other end gone), or
  // only the other end gone (bytes typed ahead do not end it and stay to be read).
  enum class For : uint8_t { input, hangUp };
  WaitHandle handle = kNoWaitHandle;
  For what = For::input;
};

// Blocks until one of `waitables` is signalled for what it is waited for, or until
// `timeoutSeconds` have passed (0 or less: only looks). kNoWaitHandle entries are left
// out. A signal delivered to the process may end it early: the caller looks again.
// True when a handle was signalled.
bool waitForAny(std::span<const Waitable> waitables, double timeoutSeconds);

}  // namespace grapplon::platform
