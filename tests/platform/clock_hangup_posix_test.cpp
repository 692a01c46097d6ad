// The system clock's delay and a hang-up on POSIX systems: SIGHUP, the wake-up pipe, and
// a line whose descriptor hangs up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/hangup_signals.h"
#include "platform/wait.h"

namespace grapplon::testing {
namespace {

TEST(SystemClockDelay, SighupDuringAWaitEndsIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::installHangupSignals();
    platform::SystemClock clock;
    (void)::write(ready[1], "r", 1);
    const double before = clock.steady();
    clock.delay(30);
    ::_exit(clock.steady() - before < 10 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // The child may not yet be inside its sleep; the flag set by an early signal ends the
  // wait all the same, so the order does not matter.
  ::kill(child, SIGHUP);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the wait went on after the hang-up";
  ::close(ready[0]);
  ::close(ready[1]);
}

// A signal that comes just before a wait begins (after the loop looked at the flag)
// must still end it: the handler leaves a byte on the wake-up pipe the wait watches, and
// draining the pipe makes the next wait block again.
TEST(SystemClockDelay, ASignalBeforeAWaitLeavesItsWakeUpPipeReadable) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::installHangupSignals();
    platform::drainHangupWake();
    ::raise(SIGHUP);
    platform::SystemClock clock;
    const platform::Waitable wake{platform::hangupWakeHandle()};
    double before = clock.steady();
    clock.wait({&wake, 1}, 30);
    const bool woke = clock.steady() - before < 10;
    platform::drainHangupWake();
    before = clock.steady();
    clock.wait({&wake, 1}, 0.05);
    const bool blocked = clock.steady() - before >= 0.049;
    ::_exit(woke && blocked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the signal was slept through, or never drained";
}

// The clock's own delays have the same race: the signal lands after the delay has looked
// at the flag and before it blocks. The seam puts it exactly there, in the wait the
// clock blocks in; the delay must still end at once, plain or watching a line.
bool hangUpThenWait(std::span<const platform::Waitable> waitables, double timeoutSeconds) {
  ::raise(SIGHUP);
  return platform::waitForAny(waitables, timeoutSeconds);
}

TEST(SystemClockDelay, ASignalBetweenTheLookAtTheFlagAndTheSleepEndsIt) {
  for (const bool watching : {false, true}) {
    SCOPED_TRACE(watching ? "delayWatching" : "delay");
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::installHangupSignals();
      platform::drainHangupWake();
      platform::SystemClock clock(hangUpThenWait);
      const double before = clock.steady();
      if (watching)
        clock.delayWatching(30, sv[0]);
      else
        clock.delay(30);
      ::_exit(clock.steady() - before < 10 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the delay slept through the hang-up";
    ::close(sv[0]);
    ::close(sv[1]);
  }
}

// Sockets and terminals hang up without a signal: the line's own descriptor says so.
TEST(SystemClockDelay, ALineThatHangsUpEndsAWatchedWait) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ::close(sv[1]);  // the caller has gone
  platform::SystemClock clock;
  const double before = clock.steady();
  clock.delayWatching(30, sv[0]);
  EXPECT_LT(clock.steady() - before, 1.0);
  ::close(sv[0]);
}

TEST(SystemClockDelay, BytesTypedAheadDoNotEndAWatchedWait) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(::write(sv[1], "7\r", 2), 2);
  platform::SystemClock clock;
  const double before = clock.steady();
  clock.delayWatching(0.05, sv[0]);
  EXPECT_GE(clock.steady() - before, 0.049);
  char buf[4];
  EXPECT_EQ(::read(sv[0], buf, sizeof buf), 2) << "the typed bytes are still there";
  ::close(sv[0]);
  ::close(sv[1]);
}

}  // namespace
}  // namespace grapplon::testing
