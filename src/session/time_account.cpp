/*
 * Works out the caller's minutes from minute-of-day numbers that start again at midnight;
 * keepTimeAccount stores in the session what timeAccountAt computes.
 */
#include "session/time_account.h"

#include <algorithm>

namespace grapplon::session {

namespace {
int16_t toInt16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
}  // namespace

TimeAccount timeAccountAt(const CallerSession& s, int minuteOfDay) {
  int now = minuteOfDay;
  if (now < s.DoorStartMinute) now += 1440;
  TimeAccount a;
  a.minutesInDoor = toInt16(now - s.DoorStartMinute);
  int used = now - s.LogonMinute;
  // Needed when the logon came before midnight and the door start after it: logon 1430, start 5,
  // now 10 gives -1420, then 20.
  if (used < 0) used += 1440;
  a.minutesUsed = toInt16(used);
  const int left = s.MinutesLeft - s.TimeAdjust - a.minutesInDoor;
  a.minutesLeftNow = toInt16(std::max(left, 0));
  return a;
}

void keepTimeAccount(CallerSession& s, int minuteOfDay) {
  const TimeAccount a = timeAccountAt(s, minuteOfDay);
  s.MinutesInDoor = a.minutesInDoor;
  s.MinutesUsed = a.minutesUsed;
  s.MinutesLeftNow = a.minutesLeftNow;
}

}  // namespace grapplon::session
