/*
 * Keeps a steady count of seconds, t_, and derives the wall time from it, the starting date and
 * wallStep_. A delay moves the count by its full length; a wait moves it to the earliest due input
 * or the time-out, whichever comes first. Both run the observers before time moves.
 */
#include "support/virtual_clock.h"

#include <chrono>
#include <algorithm>
#include <cmath>

namespace grapplon::testing {

VirtualClock::VirtualClock(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / month / day};
  epochAtStart_ = date.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second;
}

platform::CivilTime VirtualClock::now() const {
  const double wall = t_ + wallStep_;
  // floor rather than truncation keeps the fraction from going negative after a backward wall
  // step: -0.25 gives second -1 and fraction 0.75.
  double whole = std::floor(wall);
  using namespace std::chrono;
  const long long secs = epochAtStart_ + static_cast<long long>(whole);
  // Integer division rounds toward zero, so times before 1970 need the shift: -1 gives day -1 and
  // 86399 seconds into it, 23:59:59.
  const long long dayNumber = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const long long inDay = secs - dayNumber * 86400;
  const year_month_day date{sys_days{days{dayNumber}}};
  platform::CivilTime c;
  c.year = static_cast<int>(date.year());
  c.month = static_cast<int>(static_cast<unsigned>(date.month()));
  c.day = static_cast<int>(static_cast<unsigned>(date.day()));
  c.hour = static_cast<int>(inDay / 3600);
  c.minute = static_cast<int>(inDay / 60 % 60);
  c.second = static_cast<int>(inDay % 60);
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
  // A time already past today is taken as tomorrow's, so the steady count never runs back: 10:00
  // set to 09:00 moves 82800 seconds ahead.
  if (d < 0) d += 86400;
  t_ += d;
}

void VirtualClock::wait(std::span<const platform::Waitable> waitables, double timeoutSeconds) {
  ++waitCalls_;
  waitBegins();
  double until = t_ + (timeoutSeconds > 0 ? timeoutSeconds : 0);
  auto waitedFor = [&](platform::WaitHandle h) {
    return h == platform::kNoWaitHandle || std::any_of(waitables.begin(), waitables.end(), [h](const auto& w) {
             return w.handle == h && w.what == platform::Waitable::For::input;
           });
  };
  for (auto& s : sources_) {
    if (!waitedFor(s.handle)) continue;
    if (auto due = s.due()) {
      if (*due <= t_) return;  // input is ready already
      if (*due < until) until = *due;
    }
  }
  // Checked before t_ moves, so the clock stays at the wait's start when this throws. delay,
  // advance and set don't check the limit.
  if (until > limit_) throw VirtualTimeExceeded();
  t_ = until;
}

}  // namespace grapplon::testing
