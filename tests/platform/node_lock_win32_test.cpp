// The node lock's take-over on Windows: a holder whose take-over event is set but who
// does not end keeps the node for as long as the new door waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/folders.h"
#include "platform/node_lock.h"
#include "platform/take_over_win32.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {
namespace {

// A door that has its take-over event but never looks at it; it holds the node at
// args[0] until the test ends it.
GRAPPLON_CHILD_ROLE(holdNodeDeaf) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE,
                                    platform::takeOverEventName(GetCurrentProcessId()).c_str());
  VirtualClock clock;
  auto taken = platform::NodeLock::take(args[0], args[1], clock, 0);
  tellTest(taken.lock && event != nullptr ? "held " + std::to_string(platform::thisProcessId()) : "not held");
  Sleep(30000);
  return 1;
}

TEST(NodeLockWindows, AHolderThatDoesNotEndKeepsTheNode) {
  TempDir dir;
  const auto path = platform::nodeLockPath(dir.path(), 2);
  const std::string what = "drop file C:\\BBS\\NODE2\\DOOR32.SYS";
  Child old = startChild("holdNodeDeaf", {path.string(), what});
  const std::string said = old.nextLine();
  ASSERT_TRUE(said.starts_with("held ")) << said;
  VirtualClock clock;
  const double before = clock.steady();
  auto taken = platform::NodeLock::take(path, what, clock, 5);
  EXPECT_FALSE(taken.lock);
  EXPECT_NE(taken.problem.find("(process " + said.substr(5) + ") did not end within 5 seconds"), std::string::npos)
      << taken.problem;
  EXPECT_DOUBLE_EQ(clock.steady() - before, 5) << "it waited the whole while";
}

}  // namespace
}  // namespace grapplon::testing
