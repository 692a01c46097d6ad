// The built door against what a hostile user of a shared game directory, a careless
// sysop or a failing machine leaves in its way: FIFOs, devices and symlinks under the
// names of its files.
#include <fcntl.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "door_process.h"
#include "platform/locked_file.h"
#include "platform/files.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

const std::string kErrorLogStart = "Gatehold: ERROR #  53  in Line ";

class HostileMachine : public ::testing::Test {
 protected:
  void prepare(const std::string& dropFile) {
    for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
      fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name,
                    fs::copy_options::overwrite_existing);
    dir.write("door.cfg", doorConfig((dir / dropFile).string()));
  }
  TempDir dir;
};

// A FIFO or a device under a drop file's name: the door refuses it at once with its error
// report and a GTHOLD.ERR line, where it used to block in open() for ever.
TEST_F(HostileMachine, AFifoOrADeviceInPlaceOfADropFileIsRefusedAtOnce) {
  struct Case {
    std::string name;
    bool fifo;  // else a symlink to /dev/zero, which a plain read never finishes
  };
  for (const Case& c : {Case{"DOOR.SYS", true}, Case{"PCBOARD.SYS", true}, Case{"CALLINFO.BBS", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "GTHOLD.ERR");
    fs::remove(dir / c.name);
    prepare(c.name);
    if (c.fifo)
      ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0644), 0);
    else
      fs::create_symlink("/dev/zero", dir / c.name);
    DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
    CallerEnd caller(door.terminal());
    EXPECT_EQ(door.waitExit(15), 0);
    const std::string log = dir.read("GTHOLD.ERR");
    EXPECT_EQ(log.substr(0, kErrorLogStart.size()), kErrorLogStart) << log;
  }
}

// GTHOLD.ERR planted as a symlink to a file of the door's user: the error is not
// appended to the file it points at.
TEST_F(HostileMachine, AnErrorLogPlantedAsASymlinkIsNotFollowed) {
  dir.write("victim", "the sysop's own file\n");
  fs::create_symlink(dir / "victim", dir / "GTHOLD.ERR");
  DoorProcess door({.args = {"missing.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  EXPECT_EQ(door.waitExit(10), 0);
  EXPECT_EQ(dir.read("victim"), "the sysop's own file\n");
  EXPECT_TRUE(fs::is_symlink(dir / "GTHOLD.ERR"));
}

// The console's terminal goes away with no signal at all (the terminal is not the door's
// controlling terminal, as under a tmux session that is closed): a local session ends at
// once as a hang-up does, writing its drop file back, and the sysop editor ends too, so
// that neither holds the roster for ever.
TEST_F(HostileMachine, ALocalSessionWhoseTerminalGoesAwayEndsAsAHangUp) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shows;  // on the terminal in this order, the last drawn as it waits
  };
  prepare("DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText({.port = "COM0:"}));
  const ino_t before = [&] {
    struct stat st{};
    ::stat((dir / "DOOR.SYS").c_str(), &st);
    return st.st_ino;
  }();
  const std::vector<std::string> opening = {"Grapplon", "to Continue", "HOME=Help"};  // the status block last
  for (const Case& c :
       {Case{{"LOCAL"}, opening}, Case{{"door.cfg"}, opening}, Case{{"EDITOR"}, {"EDITOR", "[3] Quit"}}}) {
    SCOPED_TRACE(c.args[0]);
    DoorProcess door(
        {.args = c.args, .dir = dir.path(), .env = {{"TERM", "xterm"}}, .controllingTerminal = false});
    CallerEnd terminal(door.terminal());
    for (const std::string& text : c.shows) ASSERT_TRUE(terminal.expect(text, 30)) << visible(terminal.all());
    door.closeTerminal();  // the door is waiting for a key
    EXPECT_EQ(door.waitExit(30), 0);
  }
  struct stat st{};
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before) << "DOOR.SYS was written back";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

// The whole door under libfaketime: its clocks (wall and steady) and its waits run sixty
// times as fast, so a session's minutes pass in seconds. The library is the one of the
// door's architecture (tests/CMakeLists.txt finds it); the steady clock is asked for by
// name, as libfaketime leaves it alone by default on ARM.
const char* const kFakeTime = GRAPPLON_FAKETIME;

std::vector<std::pair<std::string, std::string>> fastClock() {
  return {{"LD_PRELOAD", kFakeTime},
          {"FAKETIME", "+0 x60"},
          {"FAKETIME_NO_CACHE", "1"},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "0"},
          // The sanitizer runtime of the test build need not come first in the list.
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

std::vector<std::string> dropFileLines(const TempDir& dir) {
  std::vector<std::string> lines;
  std::string text = dir.read("DOOR.SYS"), line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return lines;
}

// A serial caller holds the line with XOFF (Ctrl-S) and never lets it go: the session
// still ends when its time is up, writes DOOR.SYS back, and gives the port back without
// waiting for the held output to drain.
TEST_F(HostileMachine, ACallerWhoHoldsTheLineWithXoffIsEndedOnTime) {
  if (!*kFakeTime) GTEST_SKIP() << "libfaketime is not installed for this architecture";
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string port = ::ptsname(master);
  const int bbsCopy = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(bbsCopy, 0);
  prepare("DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText({.minutesLeft = 3}));
  auto env = fastClock();
  env.push_back({"COM1", port});
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .env = env, .stdioOnPty = false});
  CallerEnd caller(master);
  caller.answer("\x1b[6n", "\x1b[24;80R");
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  caller.send("\x13");  // XOFF: the door's output is held from here on
  std::string more;
  for (int i = 0; i < 40; ++i) more += "\r";
  caller.send(more);  // and the caller keeps on pressing ENTER without ever taking output
  // Three minutes on the fast clock are three seconds; the session takes some more to
  // start, but not a minute.
  EXPECT_EQ(door.waitExit(60), 0) << "the door ended on time";
  const auto lines = dropFileLines(dir);
  ASSERT_GE(lines.size(), 19u);
  EXPECT_LE(std::stoi(lines[18]), 1) << "the time is used up";
  EXPECT_EQ(std::stoi(lines[17]), std::stoi(lines[18]) * 60);
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
  ::close(master);
  ::close(bbsCopy);
}

// The hour and minute of the harness's wall clock moved on by `hours`.
std::string hourAndMinuteIn(int hours) {
  const time_t then = ::time(nullptr) + hours * 3600;
  tm local{};
  ::localtime_r(&then, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

// The wall clock stepped back an hour and then forward two while a caller is on (an NTP
// correction, the fall-back of summer time): the session neither ends at once with a
// keyboard time-out nor loses its time, and DOOR.SYS gets both time lines back agreeing.
// libfaketime steps the wall clock alone, read again from a file at every look. The door
// starts five hours ahead, so the logon time it takes from its clock shows that the
// faked clock reached it.
TEST_F(HostileMachine, AWallClockStepEitherWayLeavesTheSessionItsTime) {
  if (!*kFakeTime) GTEST_SKIP() << "libfaketime is not installed for this architecture";
  prepare("DOOR.SYS");
  std::vector<std::string> doorSys = doorSysLines();  // 60 minutes left
  doorSys[43] = "";                                   // no logon time: the door's clock gives it
  std::string text;
  for (const std::string& line : doorSys) text += line + "\r\n";
  dir.write("DOOR.SYS", text);
  dir.write("faketime", "+5h\n");
  const std::string logonBefore = hourAndMinuteIn(5);
  DoorProcess door({.args = {"door.cfg", "/STDIO"},
                    .dir = dir.path(),
                    .env = {{"LD_PRELOAD", kFakeTime},
                            {"FAKETIME_TIMESTAMP_FILE", (dir / "faketime").string()},
                            {"FAKETIME_NO_CACHE", "1"},
                            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                            {"ASAN_OPTIONS", "verify_asan_link_order=0"}}});
  CallerEnd caller(door.terminal());
  caller.answer("\x1b[6n", "\x1b[24;80R");
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  const std::string logonAfter = hourAndMinuteIn(5);
  dir.write("faketime", "+4h\n");
  caller.drain(2.5);  // the door looks at its watches every second
  EXPECT_EQ(caller.unconsumed().find("timeout"), std::string::npos) << visible(caller.unconsumed());
  EXPECT_FALSE(caller.peerClosed());
  dir.write("faketime", "+7h\n");
  caller.send("\r");
  EXPECT_TRUE(caller.expect("Yourself? ", 15)) << visible(caller.unconsumed());
  EXPECT_EQ(caller.all().find("expired"), std::string::npos);
  door.signal(SIGHUP);
  EXPECT_EQ(door.waitExit(10), 0);
  const auto lines = dropFileLines(dir);
  ASSERT_GE(lines.size(), 19u);
  EXPECT_GE(std::stoi(lines[18]), 59) << "the minutes left go back as counted, not as the wall clock says";
  EXPECT_EQ(std::stoi(lines[17]), std::stoi(lines[18]) * 60);
  ASSERT_GE(lines.size(), 44u);
  EXPECT_TRUE(lines[43] == logonBefore || lines[43] == logonAfter)
      << "logon " << lines[43] << ", the faked clock said " << logonBefore << " to " << logonAfter;
}

// The PCBoard caller hangs up (twice) while another node holds the caller's user record
// and never lets go (a stopped process): the door waits a few seconds for the record,
// then gives the write-back up with its error report and a GTHOLD.ERR line, and ends
// with exit 0. It used to wait in the lock for ever, or abort on the second signal.
TEST_F(HostileMachine, AHangUpWhileAnotherNodeHoldsTheUserRecordEndsTheRun) {
  for (const auto& entry : fs::directory_iterator(fixture("dropfiles/pcboard"))) {
    std::string content = *platform::readWholeFile(entry.path());
    if (entry.path().filename() == "PCBOARD.DAT") content.replace(content.find("@DIR@"), 5, dir.path().string());
    dir.write(entry.path().filename().string(), content);
  }
  prepare("PCBOARD.SYS");
  const std::string users = dir.read("USERS");
  DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  caller.answer("\x1b[6n", "\x1b[24;80R");
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  const auto node = platform::LockedFile::open(dir / "USERS", platform::LockedFile::Access::readWrite);
  const auto held = node.lock(platform::LockKind::exclusive, 0, 0);
  const auto hungUp = std::chrono::steady_clock::now();
  door.signal(SIGHUP);
  caller.drain(0.5);
  door.signal(SIGHUP);
  EXPECT_EQ(door.waitExit(20), 0);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - hungUp).count();
  EXPECT_GE(took, platform::LockedFile::kWaitAfterHangupSeconds) << "a brief hold is waited for";
  const std::string log = dir.read("GTHOLD.ERR");
  EXPECT_EQ(log.substr(0, 25), "Gatehold: ERROR #  70  in") << log;
  EXPECT_EQ(dir.read("USERS"), users);
}

}  // namespace
}  // namespace grapplon::testing
