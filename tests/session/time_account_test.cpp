// The caller's time as a function of the session and the minute of the day.
#include "session/time_account.h"

#include <gtest/gtest.h>

namespace grapplon::session {
namespace {

// Each row expects three numbers: minutes since the door started, minutes since logon, and minutes
// left. Only door time is charged against minutesLeft, so logon at 600, door at 615 and now at 630
// leave 45 - 15 = 30.
TEST(TimeAccount, MinutesInTheDoorUsedAndLeft) {
  struct Case {
    const char* what;
    int doorStart, logon, minutesLeft, timeAdjust, now;
    TimeAccount expected;
  } cases[] = {
      {"at the start", 600, 600, 60, 0, 600, {0, 0, 60}},
      {"logged on before the door", 615, 600, 45, 0, 630, {15, 30, 30}},
      {"door started before midnight", 23 * 60 + 58, 23 * 60 + 50, 60, 0, 1, {3, 11, 57}},
      {"the sysop gave five minutes", 600, 600, 60, -5, 620, {20, 20, 45}},
      {"charged more than the caller had", 600, 600, 60, 100, 620, {20, 20, 0}},
      {"the last minute", 600, 600, 30, 0, 629, {29, 29, 1}},
      {"time long gone", 600, 600, 30, 0, 700, {100, 100, 0}},
      {"more minutes than 16 bits hold", 0, 0, 32767, -32768, 0, {0, 0, 32767}},
  };
  for (const auto& c : cases) {
    CallerSession s;
    s.DoorStartMinute = static_cast<int16_t>(c.doorStart);
    s.LogonMinute = static_cast<int16_t>(c.logon);
    s.MinutesLeft = static_cast<int16_t>(c.minutesLeft);
    s.TimeAdjust = static_cast<int16_t>(c.timeAdjust);
    const TimeAccount a = timeAccountAt(s, c.now);
    EXPECT_EQ(a.minutesInDoor, c.expected.minutesInDoor) << c.what;
    EXPECT_EQ(a.minutesUsed, c.expected.minutesUsed) << c.what;
    EXPECT_EQ(a.minutesLeftNow, c.expected.minutesLeftNow) << c.what;

    // Storing the account must put the same three numbers into the session record.
    keepTimeAccount(s, c.now);
    EXPECT_EQ(s.MinutesInDoor, c.expected.minutesInDoor) << c.what;
    EXPECT_EQ(s.MinutesUsed, c.expected.minutesUsed) << c.what;
    EXPECT_EQ(s.MinutesLeftNow, c.expected.minutesLeftNow) << c.what;
  }
}

}  // namespace
}  // namespace grapplon::session
