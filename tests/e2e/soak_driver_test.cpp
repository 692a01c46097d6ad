#include "node_driver.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "support/temp_dir.h"

namespace grapplon::bench {
namespace {

// A door whose farewell and exit are both ready before the driver first looks: the
// farewell must still reach its caller.
TEST(SoakDriver, ADoorsLastBytesReachItsCallerBeforeItsExitIsTaken) {
  testing::TempDir dir;
  Node n;
  n.number = 1;
  n.caller = std::make_unique<ScriptedCaller>(CallerPlan{});
  n.door = std::make_unique<DoorRun>(dir.path(), std::vector<std::string>{"-c", "printf 'The roster reloads.'"},
                                     "/bin/sh");
  pollfd ended{n.door->pidfd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 10000), 1) << "the stand-in door did not end";

  std::vector<Node> nodes;
  nodes.push_back(std::move(n));
  runAll(nodes, 10);
  ASSERT_TRUE(nodes[0].exit);
  EXPECT_EQ(nodes[0].exit->status, 0);
  EXPECT_TRUE(nodes[0].caller->finished()) << "received: " << nodes[0].door->received();
}

}  // namespace
}  // namespace grapplon::bench
