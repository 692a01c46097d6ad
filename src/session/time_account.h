// The caller's time in the door: minutes in the door, used since logon and left, as a
// function of the session and the minute of the day. The status update keeps the
// session's three time fields with it; the time limit and the drop file read them.
#pragma once

#include <cstdint>

#include "session/caller_session.h"

namespace grapplon::session {

struct TimeAccount {
  int16_t minutesInDoor = 0;
  int16_t minutesUsed = 0;
  // MinutesLeft - TimeAdjust - minutesInDoor, never below 0.
  int16_t minutesLeftNow = 0;
};

// The account at `minuteOfDay` (0-1439); a minute before the door was started is one of
// the next day.
TimeAccount timeAccountAt(const CallerSession& s, int minuteOfDay);

// Puts the account at `minuteOfDay` into MinutesInDoor, MinutesUsed and MinutesLeftNow.
void keepTimeAccount(CallerSession& s, int minuteOfDay);

}  // namespace grapplon::session
