// A node of a game directory is one door's at a time: a door that finds the node held
// tells the holder to end (the take-over, which the holder takes as a hang-up) and has
// the node once the holder has let go. The holders here are real processes.
#include "platform/node_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/hangup_signals.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {
namespace {

// A door holding the node at args[0] for args[1]: it takes the lock, tells the test, and
// waits at most args[2] seconds for a hang-up. Its exit code is 0 when it ended on the
// take-over, 1 when nobody told it to end, 2 when it did not have the node.
GRAPPLON_CHILD_ROLE(holdNode) {
  platform::installHangupSignals();
  platform::SystemClock clock;
  auto taken = platform::NodeLock::take(args[0], args[1], clock, 0);
  tellTest(taken.lock ? "held " + std::to_string(platform::thisProcessId()) : "not held");
  if (!taken.lock) return 2;
  const platform::Waitable wake{platform::hangupWakeHandle()};
  clock.wait({&wake, 1}, std::stod(args[2]));
  return platform::takenOverSignalled() ? 0 : 1;
}

const std::string kWhat = "drop file /bbs/node1/DOOR.SYS";

// The holder's process number, once it has the node; 0 when it has not.
long holding(Child& holder) {
  const std::string said = holder.nextLine();
  return said.starts_with("held ") ? std::stol(said.substr(5)) : 0;
}

TEST(NodeLock, AFreeNodeIsTakenAndNamesItsHolder) {
  TempDir dir;
  const auto path = platform::nodeLockPath(dir.path(), 3);
  EXPECT_EQ(path, dir.path() / "node3.lock");
  VirtualClock clock;
  auto taken = platform::NodeLock::take(path, kWhat, clock, 5);
  ASSERT_TRUE(taken.lock) << taken.problem;
  EXPECT_EQ(taken.previousHolder, 0);
  EXPECT_EQ(platform::readWholeFile(path), std::to_string(platform::thisProcessId()) + "\n" + kWhat + "\n");
  taken.lock.reset();
  // Given up, it is free for the next door, which finds nobody to tell.
  Child next = startChild("holdNode", {path.string(), kWhat, "0"});
  EXPECT_NE(holding(next), 0);
  EXPECT_EQ(next.exitCode(), 1);
}

TEST(NodeLock, TheDoorOnTheNodeIsToldToEndAndTheNodePassesOnceItHasGone) {
  TempDir dir;
  const auto path = platform::nodeLockPath(dir.path(), 1);
  Child old = startChild("holdNode", {path.string(), kWhat, "30"});
  const long oldPid = holding(old);
  ASSERT_NE(oldPid, 0);
  platform::SystemClock clock;
  auto taken = platform::NodeLock::take(path, kWhat, clock, 10);
  ASSERT_TRUE(taken.lock) << taken.problem;
  EXPECT_EQ(taken.previousHolder, oldPid);
  EXPECT_EQ(old.exitCode(), 0) << "the old door ended on the take-over";
  EXPECT_EQ(platform::readWholeFile(path), std::to_string(platform::thisProcessId()) + "\n" + kWhat + "\n");
}

// A BBS whose drop files do not tell its nodes apart by number: a door there for another
// drop file shares only the node's number, and is neither told to end nor waited for.
TEST(NodeLock, ADoorForAnotherDropFileKeepsTheNodeAndIsNotTold) {
  TempDir dir;
  const auto path = platform::nodeLockPath(dir.path(), 1);
  Child other = startChild("holdNode", {path.string(), "drop file /bbs/node2/DORINFO1.DEF", "2"});
  const long otherPid = holding(other);
  ASSERT_NE(otherPid, 0);
  VirtualClock clock;
  const double before = clock.steady();
  auto taken = platform::NodeLock::take(path, "drop file /bbs/node1/DORINFO1.DEF", clock, 5);
  EXPECT_FALSE(taken.lock);
  EXPECT_EQ(taken.problem,
            "node is held by process " + std::to_string(otherPid) + " for drop file /bbs/node2/DORINFO1.DEF");
  EXPECT_EQ(clock.steady(), before) << "nothing to wait for";
  EXPECT_EQ(other.exitCode(), 1) << "it was not told to end";
}

}  // namespace
}  // namespace grapplon::testing
