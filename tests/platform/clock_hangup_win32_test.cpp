// The system clock's waits on Windows: the hang-up's wake-up event, a socket line whose
// caller hangs up, and bytes typed ahead, which end no pause.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/hangup_signals.h"
#include "platform/take_over_win32.h"
#include "platform/wait.h"
#include "support/loopback_win32.h"

namespace grapplon::testing {
namespace {

platform::WaitHandle handleOf(SOCKET s) { return static_cast<platform::WaitHandle>(s); }

// Clears the flags and the event, whatever a test left.
struct HangUpCleared {
  HangUpCleared() {
    platform::installHangupSignals();
    clear();
  }
  ~HangUpCleared() { clear(); }
  static void clear() {
    platform::setHangupSignalled(false);
    platform::setTakenOverSignalled(false);
    platform::drainHangupWake();
  }
};

// A hang-up that comes just before a wait begins (after the loop looked at the flag)
// still ends it: the event stays set until it is drained, and then a wait blocks again.
TEST(SystemClockWaitWindows, AHangUpBeforeAWaitLeavesItsWakeUpEventSet) {
  HangUpCleared cleared;
  platform::SystemClock clock;
  const platform::Waitable wake{platform::hangupWakeHandle()};
  ASSERT_NE(wake.handle, platform::kNoWaitHandle);
  platform::setHangupSignalled(true);
  double before = clock.steady();
  clock.wait({&wake, 1}, 30);
  EXPECT_LT(clock.steady() - before, 10) << "the hang-up was slept through";
  platform::drainHangupWake();
  before = clock.steady();
  clock.wait({&wake, 1}, 0.05);
  EXPECT_GE(clock.steady() - before, 0.045) << "the event was never drained";
}

// The clock's own delays: the hang-up lands after the delay has looked at the flag and
// before it blocks (the seam puts it exactly there); the delay still ends at once, plain
// or watching a line.
bool hangUpThenWait(std::span<const platform::Waitable> waitables, double timeoutSeconds) {
  platform::setHangupSignalled(true);
  return platform::waitForAny(waitables, timeoutSeconds);
}

TEST(SystemClockWaitWindows, AHangUpBetweenTheLookAtTheFlagAndTheSleepEndsADelay) {
  for (const bool watching : {false, true}) {
    SCOPED_TRACE(watching ? "delayWatching" : "delay");
    HangUpCleared cleared;
    LoopbackPair line;
    platform::SystemClock clock(hangUpThenWait);
    const double before = clock.steady();
    if (watching)
      clock.delayWatching(30, handleOf(line.door()));
    else
      clock.delay(30);
    EXPECT_LT(clock.steady() - before, 10);
  }
}

TEST(SystemClockWaitWindows, ASocketWhoseCallerHangsUpEndsAWatchedDelay) {
  HangUpCleared cleared;
  LoopbackPair line;
  line.closeCaller();
  platform::SystemClock clock;
  const double before = clock.steady();
  clock.delayWatching(30, handleOf(line.door()));
  EXPECT_LT(clock.steady() - before, 10);
}

TEST(SystemClockWaitWindows, BytesTypedAheadEndNoWatchedDelayAndStayToBeRead) {
  HangUpCleared cleared;
  LoopbackPair line;
  line.callerSends("7\r", 2);
  platform::SystemClock clock;
  const double before = clock.steady();
  clock.delayWatching(0.05, handleOf(line.door()));
  EXPECT_GE(clock.steady() - before, 0.045);
  // ...while an input wait on the same socket ends at once.
  const platform::Waitable input{handleOf(line.door())};
  EXPECT_TRUE(platform::waitForAny({&input, 1}, 30));
  char buf[4];
  EXPECT_EQ(recv(line.door(), buf, sizeof buf, 0), 2) << "the typed bytes are still there";
}

TEST(SystemClockWaitWindows, AnInputWaitOnAQuietSocketEndsAtItsTime) {
  HangUpCleared cleared;
  LoopbackPair line;
  const platform::Waitable input{handleOf(line.door())};
  platform::SystemClock clock;
  const double before = clock.steady();
  EXPECT_FALSE(platform::waitForAny({&input, 1}, 0.05));
  EXPECT_GE(clock.steady() - before, 0.045);
  line.callerSends("x", 1);
  EXPECT_TRUE(platform::waitForAny({&input, 1}, 30));
}

// A new door that takes the node over sets this door's take-over event: a hang-up that
// leaves the drop file alone, which wakes a wait.
TEST(SystemClockWaitWindows, TheTakeOverEventIsAHangUpThatWakesAWait) {
  HangUpCleared cleared;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, platform::takeOverEventName(GetCurrentProcessId()).c_str());
  ASSERT_NE(event, nullptr);
  ASSERT_TRUE(SetEvent(event));
  CloseHandle(event);
  const platform::Waitable wake{platform::hangupWakeHandle()};
  platform::SystemClock clock;
  const double before = clock.steady();
  clock.wait({&wake, 1}, 30);
  EXPECT_LT(clock.steady() - before, 10);
  EXPECT_TRUE(platform::takenOverSignalled());
  EXPECT_TRUE(platform::hangupSignalled());
}

}  // namespace
}  // namespace grapplon::testing
