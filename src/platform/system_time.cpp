// The system clock's readings on Linux: the wall clock's local time and the monotonic
// count (a Windows build puts its own file in this one's place).
#include "platform/clock.h"

#include <ctime>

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

}  // namespace grapplon::platform
