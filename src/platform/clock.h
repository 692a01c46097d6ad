// The door's one source of time: the time of day with its fraction, the date, a steady
// count for elapsed time, and the waits. Production uses SystemClock, whose waits all go
// through the platform's one wait (platform/wait.h); tests use the virtual clock of
// tests/support, in which every wait advances time at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "platform/wait.h"

namespace grapplon::platform {

struct CivilTime {
  int year = 1996, month = 1, day = 1;   // local date
  int hour = 0, minute = 0, second = 0;  // local time of day
  double fraction = 0.0;                 // of the current second, 0 <= fraction < 1

  double secondsSinceMidnight() const { return hour * 3600 + minute * 60 + second + fraction; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time.
  virtual CivilTime now() const = 0;
  // Seconds on a steady count that never goes back; its origin means nothing.
  virtual double steady() const = 0;
  // Waits `seconds` (the BIOS-tick delay of the door); 0 or less returns at once. The
  // system clock's wait ends early once a hang-up has been signalled (SIGHUP, SIGTERM).
  virtual void delay(double seconds) = 0;
  // The same, but ends early too when the caller's line `line` hangs up (a socket's peer
  // closes, a terminal or serial line hangs up). Input arriving on it does not end the
  // wait. kNoWaitHandle: a plain delay.
  virtual void delayWatching(double seconds, WaitHandle line) {
    (void)line;
    delay(seconds);
  }
  // The door's one blocking call: waits until one of `waitables` is signalled (input, or
  // a hang-up) or `timeoutSeconds` have passed, whichever comes first.
  virtual void wait(std::span<const Waitable> waitables, double timeoutSeconds) = 0;

  // The time of day every duration of the session is counted on, in seconds since
  // midnight (0 <= t < 86400): the wall clock's time of day at the first call, moved on
  // by the steady count since. A step of the wall clock (an NTP correction, the change
  // to or from summer time) never moves it, so no idle time, time used or time limit
  // counted on it jumps; it only drifts from the wall clock by the size of such a step.
  // Times of day shown or written (the status block, the logon time, the error log)
  // come from now().
  double countingTimeOfDay() const {
    if (!anchored_) {
      anchorWall_ = now().secondsSinceMidnight();
      anchorSteady_ = steady();
      anchored_ = true;
    }
    double t = std::fmod(anchorWall_ + (steady() - anchorSteady_), 86400.0);
    return t < 0 ? t + 86400.0 : t;
  }

 private:
  mutable bool anchored_ = false;
  mutable double anchorWall_ = 0, anchorSteady_ = 0;
};

class SystemClock final : public Clock {
 public:
  // The wait it blocks in: the platform's one wait, or a test's seam around it.
  using WaitFunction = bool (*)(std::span<const Waitable> waitables, double timeoutSeconds);
  explicit SystemClock(WaitFunction wait = waitForAny) : wait_(wait) {}

  CivilTime now() const override;
  double steady() const override;
  void delay(double seconds) override;
  void delayWatching(double seconds, WaitHandle line) override;
  void wait(std::span<const Waitable> waitables, double timeoutSeconds) override;

 private:
  WaitFunction wait_;
};

// Seconds since midnight of a time of day, whole seconds only (the door's `secondsOfDay`).
inline int32_t wholeSecondsOfDay(const CivilTime& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// Seconds from `from` to `to`, two `secondsOfDay` values, correct across one midnight.
inline int32_t secondsBetween(int32_t from, int32_t to) {
  int32_t d = to - from;
  if (d < 0) d += 86400;
  return d;
}

}  // namespace grapplon::platform
