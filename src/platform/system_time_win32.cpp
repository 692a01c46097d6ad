// The system clock's readings on Windows: the local time of day with its milliseconds,
// and the performance counter as the steady count.
#include <windows.h>

#include "platform/clock.h"

namespace grapplon::platform {

CivilTime SystemClock::now() const {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  CivilTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond > 59 ? 59 : local.wSecond;
  t.fraction = local.wMilliseconds / 1000.0;
  return t;
}

double SystemClock::steady() const {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace grapplon::platform
