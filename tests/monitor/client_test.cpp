// The monitor's side of the node channels: which nodes answer in a game directory and how
// they are listed for the sysop. Each door is a child process serving a monitor front end,
// as a waiting door would. (What holds on POSIX alone: client_posix_test.cpp.)
#include "monitor/client.h"

#include <gtest/gtest.h>

#include <string>

#include "monitor/front_end.h"
#include "platform/clock.h"
#include "platform/local_channel.h"
#include "platform/node_lock.h"
#include "platform/wait.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using monitor::NodeStatus;

TEST(MonitorNodeList, OneLinePerNodeOrSaysNoneRunAndWhereItLooked) {
  EXPECT_EQ(monitor::nodeListText({}, {}, "/srv/bbs"), "No nodes are running in /srv/bbs.\n");
  EXPECT_EQ(monitor::nodeListText({{1, "Joe Caller", 42}, {12, "", 1}}, {}, "/srv/bbs"),
            "Node 1  Joe Caller  (42 minutes left)\n"
            "Node 12  (no caller yet)  (1 minute left)\n");
  EXPECT_EQ(monitor::nodeListText({}, {"node2.sock"}, "/srv/bbs"),
            "node2.sock belongs to another user; not asked.\nNo nodes are running in /srv/bbs.\n");
}

// A name from a drop file that holds terminal commands (a title change, a screen clear,
// a cursor-report request) reaches the sysop's terminal as text only.
TEST(MonitorNodeList, WhatCallersAndDropFilesSayIsShownAsText) {
  struct Case {
    std::string in, shown;
  };
  const std::vector<Case> cases = {
      {"Joe Caller", "Joe Caller"},
      {"\x1b]0;owned\x07", "^[]0;owned^G"},
      {"\x1b[2J\x1b[6n", "^[[2J^[[6n"},
      {"del\x7f nul" + std::string(1, '\0'), "del^? nul^@"},
      {"Ren\x82 \x9b\xdb", "Ren\u00e9 \u00a2\u2588"},  // CP437: e acute, cent (not CSI), block
  };
  for (const Case& c : cases) EXPECT_EQ(monitor::textForTerminal(c.in), c.shown) << c.shown;
  const std::string list = monitor::nodeListText({{1, "\x1b]0;x\x07\x1b[2J", 5}}, {}, "/srv");
  EXPECT_EQ(list, "Node 1  ^[]0;x^G^[[2J  (5 minutes left)\n");
}

// A door waiting at a question in the game directory args[0] on node args[1] for the
// caller args[2] with args[3] minutes left: it holds the node and serves its monitor
// channel until the test ends it.
GRAPPLON_CHILD_ROLE(waitingDoor) {
  const NodeStatus status{std::stoi(args[1]), args[2], std::stoi(args[3])};
  platform::SystemClock clock;
  auto node = platform::NodeLock::take(platform::nodeLockPath(args[0], status.node), "drop file " + args[1], clock, 0);
  platform::LocalConsole console(monitor::makeMonitorFrontEnd(args[0], status.node, [status] { return status; }));
  tellTest(node.lock && console.frontEnd().inputHandle() != platform::kNoWaitHandle ? "listening" : "not listening");
  for (;;) {
    const platform::Waitable channel{console.inputHandle()};
    platform::waitForAny({&channel, 1}, 3600);
    console.present();
  }
}

TEST(MonitorNodeList, TheNodesWhoseDoorsAnswerAreListedInOrder) {
  TempDir dir;
  Child three = startChild("waitingDoor", {dir.path().string(), "3", "Joe Caller", "12"});
  Child one = startChild("waitingDoor", {dir.path().string(), "1", "Ann Other", "30"});
  ASSERT_EQ(three.nextLine(), "listening");
  ASSERT_EQ(one.nextLine(), "listening");
  dir.write("node5.lock", "4242\ndrop file 5\n");  // a door that has ended
  EXPECT_EQ(monitor::runningNodes(dir.path()),
            (std::vector<NodeStatus>{{1, "Ann Other", 30}, {3, "Joe Caller", 12}}));
  EXPECT_EQ(monitor::nodeListText(monitor::runningNodes(dir.path()), {}, dir.path()),
            "Node 1  Ann Other  (30 minutes left)\nNode 3  Joe Caller  (12 minutes left)\n");
}

}  // namespace
}  // namespace grapplon::testing
