#include "platform/clock.h"

#include <array>
#include <ctime>

#include "platform/hangup_signals.h"

namespace grapplon::platform {

CivilTime SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  CivilTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.fraction = ts.tv_nsec / 1e9;
  return t;
}

double SystemClock::steady() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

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
