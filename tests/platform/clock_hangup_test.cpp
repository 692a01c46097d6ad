// The system clock's delay and a hang-up: a caller who hangs up during one of the
// game's timed pauses (the referee's count) is not kept waiting for, since the hang-up
// ends the wait and the door's next step ends the session. What each system's hang-up
// is lies in clock_hangup_posix_test.cpp and clock_hangup_win32_test.cpp.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/hangup_signals.h"

namespace grapplon::testing {
namespace {

TEST(SystemClockDelay, AHangUpAlreadySignalledEndsAWaitAtOnce) {
  platform::setHangupSignalled(true);
  platform::SystemClock clock;
  const double before = clock.steady();
  clock.delay(30);  // returns at once; were it to wait, the test would take 30 s and fail
  EXPECT_LT(clock.steady() - before, 1.0);
  platform::setHangupSignalled(false);
}

}  // namespace
}  // namespace grapplon::testing
