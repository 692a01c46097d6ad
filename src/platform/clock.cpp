// The system clock's waits, the same on every system: they block in the one wait
// (platform/wait.h). Its readings of the time are the system's own (system_time.cpp).
#include "platform/clock.h"

#include <array>

#include "platform/hangup_signals.h"

namespace grapplon::platform {

void SystemClock::delay(double seconds) { delayWatching(seconds, kNoWaitHandle); }

void SystemClock::delayWatching(double seconds, WaitHandle line) {
  if (seconds <= 0) return;
  // A hang-up ends the wait: the door has nothing left to time for a caller who has gone,
  // and its next step takes the hang-up and ends the session at once. A signal that comes
  // after the look at the flag leaves its byte on the wake-up handle, which ends the wait
  // as soon as it begins; a line that hangs up ends it too.
  const std::array<Waitable, 2> ends{{{hangupWakeHandle(), Waitable::For::input}, {line, Waitable::For::hangUp}}};
  const double until = steady() + seconds;
  for (double left = seconds; left > 0; left = until - steady()) {
    if (hangupSignalled()) return;
    if (wait_(ends, left)) return;
  }
}

void SystemClock::wait(std::span<const Waitable> waitables, double timeoutSeconds) { wait_(waitables, timeoutSeconds); }

}  // namespace grapplon::platform
