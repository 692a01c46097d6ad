// The sysop's monitor end to end: a /STDIO door with its caller on one pseudo-terminal,
// `grapplon --monitor` on a second one as the sysop's terminal, and libvterm showing what
// each of them sees. The sysop watches the caller's match, gives time, chats and sends
// the caller back to the BBS from the monitor; monitors and doors that die are survived.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "door_process.h"
#include "platform/files.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorReport = "\x1b[24;80R";
// What an xterm sends for the sysop's keys.
const std::string kUp = "\x1b[A", kF8 = "\x1b[19~", kF10 = "\x1b[21~", kEsc = "\x1b";
const std::string kDetach = "\x1d";

// The sysop's terminal: the monitor's output rendered by libvterm as it arrives.
class SysopTerminal {
 public:
  explicit SysopTerminal(const fs::path& dir, std::vector<std::string> args = {"--monitor", "1"})
      : process_({.args = std::move(args), .dir = dir, .env = {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}}}),
        end_(process_.terminal()) {}

  DoorProcess& process() { return process_; }
  CallerEnd& end() { return end_; }
  const VtermScreen& screen() const { return screen_; }
  void send(const std::string& keys) { end_.send(keys); }

  // Waits until the screen (rows 1-25, one string per row) satisfies `done`.
  ::testing::AssertionResult waitForScreen(const std::function<bool(const std::vector<std::string>&)>& done,
                                           double seconds = 30) {
    std::vector<std::string> rows;
    const bool met = end_.waitFor(
        [&](const std::string& all) {
          screen_.feedUtf8(std::string_view(all).substr(fed_));
          fed_ = all.size();
          rows.clear();
          for (int r = 1; r <= 25; ++r) rows.push_back(screen_.row(r));
          return done(rows);
        },
        seconds);
    if (met) return ::testing::AssertionSuccess();
    std::string shown;
    for (size_t r = 0; r < rows.size(); ++r) shown += std::to_string(r + 1) + "|" + rows[r] + "\n";
    return ::testing::AssertionFailure() << "the sysop's terminal shows:\n" << shown;
  }
  ::testing::AssertionResult waitForText(const std::string& text, double seconds = 30) {
    return waitForScreen(
        [&](const std::vector<std::string>& rows) {
          for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return true;
          return false;
        },
        seconds);
  }

 private:
  DoorProcess process_;
  CallerEnd end_;
  VtermScreen screen_{25, 80};
  size_t fed_ = 0;
};

class MonitorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
      fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name);
    dir.write("door.cfg", doorConfig((dir / "DOOR.SYS").string()));
    dir.write("DOOR.SYS", doorSysText());  // node 1, Joe Caller, 60 minutes left
  }

  // Starts the door for the caller and waits until its start-up is through (the socket
  // is there from the moment the caller's line is open).
  std::unique_ptr<DoorProcess> startDoor() {
    auto door = std::make_unique<DoorProcess>(DoorLaunch{.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
    caller = std::make_unique<CallerEnd>(door->terminal());
    caller->answer(kCursorQuery, kCursorReport);
    EXPECT_TRUE(caller->expect("to Continue", 15)) << visible(caller->all());
    EXPECT_TRUE(fs::exists(socket()));
    return door;
  }
  fs::path socket() const { return dir / "node1.sock"; }

  // A new caller goes from the opening screen to the first "Please Select Move : " of a
  // match against the first opponent, answering whichever question comes next.
  ::testing::AssertionResult playToFirstMove() {
    caller->send("\r");  // the opening screen's pause
    const std::vector<std::string> prompts = {
        "to Continue",     "Yourself? ",  "wish to have: ",           "to the crowd :",
        "your opponent :", "Chain",       "Move You Want To Make : ", "Object :",
        "ring and rest :", "Quit to BBS", "Wish to Wrestle : ",       "Please Select Move : "};
    int moves = 0;
    for (int guard = 0; guard < 100; ++guard) {
      switch (caller->expectAny(prompts, 20)) {
        case -1:
          return ::testing::AssertionFailure() << "the caller saw:\n" << visible(caller->unconsumed());
        case 0:
          caller->send("\r");
          break;
        case 1:
          caller->send("Hulk Hogwash\r");
          break;
        case 2:
          caller->send("1\r");
          break;
        case 3:
          caller->send("Boo!\r");
          break;
        case 4:
          caller->send("You are toast\r");
          break;
        case 5:
          caller->send("1");
          break;
        case 6:
          caller->send(std::to_string(++moves) + "\r");
          break;
        case 7:
          caller->send("40\r");
          break;
        case 8:
          caller->send("30\r");
          break;
        case 9:
          caller->send("2");
          break;
        case 10:
          caller->send("1\r");
          break;
        case 11:
          return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "no match came";
  }

  // Minutes left as the status block shows them (row 25, columns 71-73).
  static int minutesLeftShown(const std::vector<std::string>& rows) {
    const std::string& r = rows[24];
    if (r.size() < 73) return -1;
    try {
      return std::stoi(r.substr(70, 3));
    } catch (...) {
      return -1;
    }
  }

  TempDir dir;
  std::unique_ptr<CallerEnd> caller;
};

TEST_F(MonitorSession, TheSysopWatchesTheMatchGivesTimeChatsAndSendsTheCallerBack) {
  auto door = startDoor();
  ASSERT_TRUE(playToFirstMove());
  VtermScreen callerScreen;
  callerScreen.feed(caller->all());

  SysopTerminal sysop(dir.path());
  // The caller's match screen in rows 1-23, the status block in rows 24-25.
  ASSERT_TRUE(sysop.waitForScreen([&](const std::vector<std::string>& rows) {
    return rows[23].find("Joe Caller") != std::string::npos &&
           rows[24].find("HOME=Help") != std::string::npos;
  }));
  ASSERT_TRUE(sysop.waitForText("Please Select Move :"));
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(sysop.screen().row(r));
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(rows[r - 1], callerScreen.row(r)) << "row " << r;
  EXPECT_EQ(rows[23].substr(0, 21), "1 (38400E) Joe Caller");
  const int left = minutesLeftShown(rows);
  EXPECT_TRUE(left == 60 || left == 59) << rows[24];
  EXPECT_EQ(sysop.screen().foreground(24, 1), 14) << "the node number in yellow on red";
  EXPECT_EQ(sysop.screen().background(24, 1), 4);
  EXPECT_EQ(sysop.screen().background(24, 5), 7) << "the block in black on white";

  // Up arrow: five minutes more, and the status block says so.
  sysop.send(kUp);
  EXPECT_TRUE(sysop.waitForScreen([&](const auto& now) { return minutesLeftShown(now) == left + 5; }));

  // F10: a chat; what the sysop types reaches the caller; ESC ends it.
  sysop.send(kF10);
  ASSERT_TRUE(caller->expect("Sysop CHAT active at ", 10)) << visible(caller->unconsumed());
  EXPECT_TRUE(sysop.waitForText("Sysop CHAT active at "));
  sysop.send("Hello from the sysop");
  for (char c : std::string("Hello from the sysop")) ASSERT_TRUE(caller->expect(std::string(1, c), 10)) << c;
  EXPECT_TRUE(sysop.waitForText("Hello from the sysop"));
  sysop.send(kEsc);
  ASSERT_TRUE(caller->expect("Sysop CHAT ended at ", 10)) << visible(caller->unconsumed());
  ASSERT_TRUE(caller->expect("to Continue", 10));
  caller->send("\r");
  // The match screen comes back on the caller's terminal as it was.
  EXPECT_TRUE(caller->waitFor(
      [&](const std::string& all) {
        VtermScreen now;
        now.feed(all);
        for (int r = 1; r <= 23; ++r)
          if (now.row(r) != callerScreen.row(r)) return false;
        return true;
      },
      10));

  // F8: back to the BBS with the farewell and the drop file written.
  sysop.send(kF8);
  EXPECT_TRUE(caller->expect("reloads.", 10)) << visible(caller->unconsumed());
  EXPECT_EQ(door->waitExit(10), 0);
  const auto doorSys = platform::splitLines(dir.read("DOOR.SYS"));
  ASSERT_EQ(doorSys.size(), 52u);
  const int written = std::stoi(doorSys[18]);
  EXPECT_TRUE(written >= left + 4 && written <= left + 5) << "the five minutes were given: " << doorSys[18];

  // The monitor says the node ended, gives the terminal back and leaves no socket behind.
  EXPECT_TRUE(sysop.end().expect("Node 1 ended: the caller's session is over.", 10));
  EXPECT_EQ(sysop.process().waitExit(10), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

TEST_F(MonitorSession, TheNodesAreListedAndASecondMonitorIsTurnedAway) {
  {
    DoorProcess list({.args = {"--monitor"}, .dir = dir.path()});
    CallerEnd out(list.terminal());
    EXPECT_TRUE(out.expect("No nodes are running in " + dir.path().string() + ".", 10)) << visible(out.all());
    EXPECT_EQ(list.waitExit(10), 0);
  }
  // The door counts its minutes by the wall clock's minute: each minute that turns
  // between its start and the listing is one fewer of the sixty.
  const auto minuteNow = [] {
    return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto startMinute = minuteNow();
  auto door = startDoor();
  {
    DoorProcess list({.args = {"--monitor"}, .dir = dir.path()});
    CallerEnd out(list.terminal());
    EXPECT_TRUE(
        out.waitFor([](const std::string& all) { return all.find("left)") != std::string::npos; }, 30));
    const auto turned = minuteNow() - startMinute;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out.all(), m, std::regex("^Node 1  Joe Caller  \\((\\d+) minutes left\\)\r?\n")))
        << visible(out.all());
    const int left = std::stoi(m[1]);
    EXPECT_TRUE(left <= 60 && left >= 60 - turned) << left << " minutes left after " << turned << " turned";
    EXPECT_EQ(list.waitExit(30), 0);
  }
  SysopTerminal first(dir.path());
  ASSERT_TRUE(first.waitForText("HOME=Help"));
  // Watched, the door waiting at its question and the monitor waiting for news cost
  // (next to) nothing.
  const double doorCpu = door->cpuSeconds(), monitorCpu = first.process().cpuSeconds();
  caller->drain(1.5);
  EXPECT_LT(door->cpuSeconds() - doorCpu, 0.075);
  EXPECT_LT(first.process().cpuSeconds() - monitorCpu, 0.075);
  {
    DoorProcess second({.args = {"--monitor", socket().string()}, .dir = dir.path()});
    CallerEnd out(second.terminal());
    EXPECT_TRUE(out.expect("Node 1 is already being watched.", 10)) << visible(out.all());
    EXPECT_EQ(second.waitExit(10), 1);
  }
  // The first monitor watches on: the caller's next screen reaches it.
  caller->send("\r");
  ASSERT_TRUE(caller->expect("Yourself? ", 15)) << visible(caller->unconsumed());
  EXPECT_TRUE(first.waitForText("Yourself?"));
}

// Run in another directory the monitor says where it looked; given the game directory
// (with /GAMEDIR, or alone), it lists and watches the nodes there.
TEST_F(MonitorSession, FromAnotherDirectoryItSaysWhereItLookedAndFindsTheNodesWhereItIsTold) {
  auto door = startDoor();
  TempDir elsewhere;
  {
    DoorProcess list({.args = {"--monitor"}, .dir = elsewhere.path()});
    CallerEnd out(list.terminal());
    EXPECT_TRUE(out.expect("No nodes are running in " + elsewhere.path().string() + ".\r\n", 10))
        << visible(out.all());
    EXPECT_EQ(list.waitExit(10), 0);
  }
  for (const std::string& where : {"/GAMEDIR:" + dir.path().string(), dir.path().string()}) {
    DoorProcess list({.args = {"--monitor", where}, .dir = elsewhere.path()});
    CallerEnd out(list.terminal());
    EXPECT_TRUE(out.expect("Node 1  Joe Caller  (", 30)) << where << ": " << visible(out.all());
    EXPECT_EQ(list.waitExit(30), 0);
  }
  {
    DoorProcess one({.args = {"--monitor", "2", "/GAMEDIR:" + dir.path().string()}, .dir = elsewhere.path()});
    CallerEnd out(one.terminal());
    EXPECT_TRUE(out.expect("Node 2 is not running (no door answers on " + (dir / "node2.sock").string() + ").", 10))
        << visible(out.all());
    EXPECT_EQ(one.waitExit(10), 1);
  }
  SysopTerminal sysop(elsewhere.path(), {"--monitor", "/gamedir:" + dir.path().string(), "1"});
  EXPECT_TRUE(sysop.waitForText("HOME=Help"));
}

TEST_F(MonitorSession, AKilledDetachedOrStoppedMonitorLeavesTheDoorRunning) {
  auto door = startDoor();
  {
    SysopTerminal killed(dir.path());
    ASSERT_TRUE(killed.waitForText("HOME=Help"));
    killed.process().signal(SIGKILL);
    EXPECT_EQ(killed.process().waitExit(5), -SIGKILL);
  }
  caller->send("\r");
  ASSERT_TRUE(caller->expect("Yourself? ", 15))
      << "the door goes on without its monitor: " << visible(caller->unconsumed());

  SysopTerminal detached(dir.path());
  ASSERT_TRUE(detached.waitForText("Yourself?")) << "the next monitor may attach";
  detached.send(kDetach);
  EXPECT_TRUE(detached.end().expect("Detached from Node 1; the door goes on.", 10));
  EXPECT_EQ(detached.process().waitExit(5), 0);

  SysopTerminal stopped(dir.path());
  ASSERT_TRUE(stopped.waitForText("Yourself?"));
  stopped.process().signal(SIGTERM);
  EXPECT_TRUE(stopped.end().expect("Stopped watching Node 1; the door goes on.", 10));
  EXPECT_EQ(stopped.process().waitExit(5), 0);
  const std::string& shown = stopped.end().all();
  EXPECT_LT(shown.rfind("\x1b[?1049l"), shown.find("Stopped watching"))
      << "the terminal was given back first";

  caller->send("Hulk Hogwash\r");
  EXPECT_TRUE(caller->expect("wish to have: ", 15)) << visible(caller->unconsumed());
  SysopTerminal again(dir.path());
  EXPECT_TRUE(again.waitForText("wish to have:"));
}

TEST_F(MonitorSession, ADoorEndedBySigtermTellsTheMonitorAndRemovesItsSocket) {
  auto door = startDoor();
  SysopTerminal sysop(dir.path());
  ASSERT_TRUE(sysop.waitForText("HOME=Help"));
  door->signal(SIGTERM);
  EXPECT_EQ(door->waitExit(5), 0);
  EXPECT_TRUE(sysop.end().expect("Node 1 ended: the caller's session is over.", 10));
  EXPECT_EQ(sysop.process().waitExit(5), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket())));
}

TEST_F(MonitorSession, AKilledDoorsMonitorSaysSoAndTheNextDoorOnTheNodeTakesTheSocketOver) {
  auto door = startDoor();
  SysopTerminal sysop(dir.path());
  ASSERT_TRUE(sysop.waitForText("HOME=Help"));
  door->signal(SIGKILL);
  EXPECT_EQ(door->waitExit(5), -SIGKILL);
  EXPECT_TRUE(sysop.end().expect("Node 1 ended: the door closed the connection.", 10));
  EXPECT_EQ(sysop.process().waitExit(5), 0);
  EXPECT_TRUE(fs::is_socket(socket())) << "a killed door cannot clean up";

  dir.write("DOOR.SYS", doorSysText());
  auto next = startDoor();
  SysopTerminal watching(dir.path());
  EXPECT_TRUE(watching.waitForText("HOME=Help")) << "the stale socket was replaced";
}

// A host whose kill on hang-up misfired (ENiGMA on standard I/O) leaves the first
// caller's door running; the next caller on the node gets a door of their own. The new
// door takes the node over: the old one ends as a hang-up, writes no drop file over the
// new caller's, and the node's monitor socket is the new door's.
TEST_F(MonitorSession, ASecondDoorOnTheNodeTakesItOverAndTheMonitorShowsTheNewCaller) {
  auto first = startDoor();  // Joe Caller, whose caller is gone without the door knowing
  SysopTerminal watching(dir.path());
  ASSERT_TRUE(watching.waitForText("Joe Caller"));

  DoorSysFields next;
  next.userName = "Jane Second";
  const std::string janeDropFile = doorSysText(next);
  dir.write("DOOR.SYS", janeDropFile);  // the host's drop file for its next caller
  struct stat written {};
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &written), 0);
  DoorProcess second({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd jane(second.terminal());
  jane.answer(kCursorQuery, kCursorReport);

  EXPECT_EQ(first->waitExit(10), 0) << "the old door ended";
  EXPECT_TRUE(watching.end().expect("Node 1 ended: the caller's session is over.", 10));
  EXPECT_EQ(watching.process().waitExit(5), 0);
  caller->drain(0.1);
  EXPECT_EQ(caller->unconsumed().find("Thank you"), std::string::npos) << "no farewell: it ended as a hang-up";
  ASSERT_TRUE(jane.expect("to Continue", 15)) << visible(jane.all());
  EXPECT_EQ(dir.read("DOOR.SYS"), janeDropFile) << "the old door wrote no drop file";
  struct stat now {};
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, written.st_ino);

  {
    DoorProcess list({.args = {"--monitor"}, .dir = dir.path()});
    CallerEnd out(list.terminal());
    EXPECT_TRUE(out.waitFor([](const std::string& all) { return all.find("left)") != std::string::npos; }, 30));
    EXPECT_TRUE(std::regex_search(out.all(), std::regex("^Node 1  Jane Second  \\(\\d+ minutes left\\)\r?\n$")))
        << visible(out.all());
    EXPECT_EQ(list.waitExit(30), 0);
  }
  SysopTerminal sysop(dir.path());
  EXPECT_TRUE(sysop.waitForScreen(
      [](const std::vector<std::string>& rows) { return rows[23].find("Jane Second") != std::string::npos; }));

  second.signal(SIGHUP);  // the new caller hangs up: this door writes its drop file back
  EXPECT_EQ(second.waitExit(5), 0);
  const auto lines = platform::splitLines(dir.read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[9], "Jane Second");
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, written.st_ino) << "replaced by the new door's write-back";
}

// A BBS whose drop files give every node the same number, each node a drop file of its
// own: a second door on "node 1" is another node's, and both play on.
TEST_F(MonitorSession, TwoDropFilesThatShareANodeNumberAreTwoNodes) {
  auto first = startDoor();
  std::filesystem::create_directories(dir / "node2");
  DoorSysFields other;  // node 1 as well
  other.userName = "Ann Other";
  dir.write("node2/DOOR.SYS", doorSysText(other));
  DoorProcess second(
      {.args = {"door.cfg", "/STDIO", "/DROPFILE:" + (dir / "node2" / "DOOR.SYS").string()}, .dir = dir.path()});
  CallerEnd ann(second.terminal());
  ann.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(ann.expect("to Continue", 15)) << visible(ann.all());
  caller->send("\r");
  EXPECT_TRUE(caller->expect("Yourself? ", 15)) << "the first door plays on: " << visible(caller->unconsumed());
  second.signal(SIGHUP);
  EXPECT_EQ(second.waitExit(5), 0);
  EXPECT_EQ(platform::splitLines(dir.read("node2/DOOR.SYS"))[9], "Ann Other");
  first->signal(SIGHUP);
  EXPECT_EQ(first->waitExit(5), 0);
  EXPECT_EQ(platform::splitLines(dir.read("DOOR.SYS"))[9], "Joe Caller");
}

}  // namespace
}  // namespace grapplon::testing
