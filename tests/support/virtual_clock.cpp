/*
 * Keeps one count of virtual seconds, t_, which serves as the steady time; the wall time is that
 * count plus wallStep_, laid over the starting date. Waits call the observers first and then move
 * t_ forward.
 */
#include "support/virtual_clock.h"

#include <cmath>
#include <ctime>

namespace grapplon::testing {

VirtualClock::VirtualClock(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Reading the fields as UTC, here and in now(), keeps the host's time zone out of the result.
  epochAtStart_ = static_cast<long long>(timegm(&t));
}

platform::CivilTime VirtualClock::now() const {
  const double wall = t_ + wallStep_;
  // floor keeps the fraction from going negative when wallStep_ takes wall below zero: -0.25
  // becomes second -1 plus 0.75.
  double whole = std::floor(wall);
  time_t secs = static_cast<time_t>(epochAtStart_ + static_cast<long long>(whole));
  tm b{};
  gmtime_r(&secs, &b);
  platform::CivilTime c;
  c.year = b.tm_year + 1900;
  c.month = b.tm_mon + 1;
  c.day = b.tm_mday;
  c.hour = b.tm_hour;
  c.minute = b.tm_min;
  c.second = b.tm_sec;
  c.fraction = wall - whole;
  return c;
}

void VirtualClock::delay(double seconds) {
  if (seconds <= 0) return;
  waitBegins();
  delayed_ += seconds;
  advance(seconds);
}

void VirtualClock::advance(double seconds) { t_ += seconds; }

void VirtualClock::set(int hour, int minute, int second, double fraction) {
  platform::CivilTime c = now();
  double today = c.secondsSinceMidnight();
  double target = hour * 3600 + minute * 60 + second + fraction;
  double d = target - today;
  // Time never runs backwards here: at 10:00, set(9, 0, 0) gives -3600, which becomes 82800, nine
  // o'clock the next day.
  if (d < 0) d += 86400;
  t_ += d;
}

void VirtualClock::waitForInput(std::span<const int>, double timeoutSeconds) {
  ++waitCalls_;
  waitBegins();
  double until = t_ + (timeoutSeconds > 0 ? timeoutSeconds : 0);
  for (auto& s : sources_) {
    if (auto due = s.second()) {
      if (*due <= t_) return;  // input is ready already
      if (*due < until) until = *due;
    }
  }
  if (until > limit_) throw VirtualTimeExceeded();
  t_ = until;
}

}  // namespace grapplon::testing
