// The built door under a BBS, end to end: started as the BBS starts it, in a temporary
// game directory, with the caller on a pseudo-terminal, a serial stand-in, an inherited
// socket or a telnet connection through socat, and libvterm showing what the caller sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "caller_visit.h"
#include "door_process.h"
#include "platform/files.h"
#include "roster/player_file.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorReport = "\x1b[24;80R";
// The empty prompt of askKey and askLine (black on black): after it the door waits.
const std::string kAnswerPrompt = "\x1b[0;30;40m\x1b[0m";

// A game directory as a sysop sets it up: the game's own screens and a configuration
// naming the drop file.
void prepareGameDir(const TempDir& dir, const std::string& dropFile) {
  for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"}) {
    fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name,
                  fs::copy_options::overwrite_existing);
  }
  dir.write("door.cfg", doorConfig((dir / dropFile).string()));
}

std::vector<std::string> linesOf(const TempDir& dir, const std::string& name) {
  return platform::splitLines(dir.read(name));
}

ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

int rosterCount(const TempDir& dir) {
  if (!fs::exists(dir / "player.dat")) return 0;
  return roster::PlayerFile::open(dir / "player.dat").recordCount();
}

// The door waits for `caller` at a question: over `seconds` it sends nothing more and
// uses (next to) no processor time.
::testing::AssertionResult waitsIdle(DoorProcess& door, CallerEnd& caller, double seconds) {
  const size_t before = caller.all().size();
  const double cpu = door.cpuSeconds();
  caller.drain(seconds);
  const double used = door.cpuSeconds() - cpu;
  if (caller.all().size() != before)
    return ::testing::AssertionFailure() << "the door sent more while waiting";
  if (used > 0.05 * seconds)
    return ::testing::AssertionFailure()
           << "the door used " << used << " s of CPU in " << seconds << " s of waiting";
  return ::testing::AssertionSuccess();
}

class BbsSession : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(BbsSession, StdioOnAPseudoTerminalPlaysAWholeVisitAndHandsBackTheMinutes) {
  prepareGameDir(dir, "DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText());  // COM1:, 60 minutes left
  DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);

  VtermScreen menu;
  Visit visit;
  visit.atFirstMainMenu = [&](CallerEnd& c) {
    // The main menu as the caller's terminal shows it, and a door that waits quietly.
    ASSERT_TRUE(c.expect(kAnswerPrompt, 5));
    menu.feed(c.all());
    EXPECT_TRUE(waitsIdle(door, c, 1.5));
  };
  ASSERT_TRUE(playWholeVisit(caller, visit));
  EXPECT_EQ(door.waitExit(10), 0);

  EXPECT_NE(caller.all().find(kCursorQuery), std::string::npos) << "the door asked for the cursor position";
  EXPECT_EQ(menu.row(1), std::string(34, ' ') + "MAIN MENU");
  EXPECT_EQ(menu.row(3), " [1] Instructions");
  EXPECT_EQ(menu.foreground(3, 3), 12) << "the digit in light red";
  EXPECT_EQ(menu.foreground(3, 6), 11);

  VtermScreen end;
  end.feed(caller.all());
  std::string shown;
  for (int r = 1; r <= 24; ++r) shown += end.row(r) + "\n";
  EXPECT_NE(shown.find("Thank you for using Quillhaven's Grapplon"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Please wait while Test BBS reloads."), std::string::npos) << shown;

  const auto doorSys = linesOf(dir, "DOOR.SYS");
  ASSERT_EQ(doorSys.size(), 52u);
  const int left = std::stoi(doorSys[18]);
  EXPECT_TRUE(left == 60 || left == 59) << "minutes left written back: " << doorSys[18];
  EXPECT_EQ(rosterCount(dir), 3) << "the two seeded wrestlers and the caller's";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

TEST_F(BbsSession, ASerialCallerWhoHangsUpAtAPromptEndsTheRunAtOnce) {
  // A pseudo-terminal stands in for COM1: the door opens its slave side by name; closing
  // the master side is the modem hanging up.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string port = ::ptsname(master);
  // The BBS keeps the port open too, as it does while a door runs.
  int bbsCopy = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(bbsCopy, 0);

  prepareGameDir(dir, "DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText());
  const ino_t before = inodeOf(dir / "DOOR.SYS");
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .env = {{"COM1", port}}, .stdioOnPty = false});
  CallerEnd caller(master);
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  caller.send("\r");
  ASSERT_TRUE(caller.expect("call Yourself? ", 15)) << visible(caller.unconsumed());
  ASSERT_TRUE(caller.expect(kAnswerPrompt, 5));
  EXPECT_TRUE(waitsIdle(door, caller, 1.5));

  ::close(master);  // the caller hangs up
  EXPECT_EQ(door.waitExit(1.0), 0) << "the door ends within a second of the hang-up";
  EXPECT_NE(inodeOf(dir / "DOOR.SYS"), before) << "the drop file was written back";
  EXPECT_EQ(linesOf(dir, "DOOR.SYS").size(), 52u);
  EXPECT_EQ(rosterCount(dir), 2) << "no wrestler was recorded for the caller";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
  ::close(bbsCopy);
}

// DOOR32.SYS for a caller on the socket `fd`.
std::string door32Sys(int fd) {
  return "2\r\n" + std::to_string(fd) +
         "\r\n38400\r\nTest BBS Software\r\n1\r\nJoe Caller\r\nJoey\r\n10\r\n60\r\n1\r\n1\r\n";
}

bool blocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// The BBS's own copy of the socket still carries bytes both ways: nobody shut it down.
::testing::AssertionResult stillConnected(int bbsEnd, int callerEnd) {
  if (::fcntl(bbsEnd, F_GETFD) == -1) return ::testing::AssertionFailure() << "the BBS's descriptor is gone";
  if (!blocking(bbsEnd)) return ::testing::AssertionFailure() << "the socket was left non-blocking";
  if (::write(bbsEnd, "ping", 4) != 4) return ::testing::AssertionFailure() << "cannot write to the caller";
  CallerEnd c(callerEnd);
  if (!c.expect("ping", 2)) return ::testing::AssertionFailure() << "the caller does not get the BBS's bytes";
  if (::write(callerEnd, "pong", 4) != 4) return ::testing::AssertionFailure() << "the caller cannot write";
  CallerEnd b(bbsEnd);
  if (!b.expect("pong", 2)) return ::testing::AssertionFailure() << "the BBS does not get the caller's bytes";
  return ::testing::AssertionSuccess();
}

class Door32Socket : public BbsSession {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    prepareGameDir(dir, "door32.sys");
    dir.write("door32.sys", door32Sys(sv[1]));
    // An ANSI opening screen that holds byte 255 (a blank in code page 437).
    dir.write("open.ans", std::string("\x1b[2J\x1b[CGrapplon\xff") + "Arena\r\n");
  }
  void TearDown() override {
    ::close(sv[0]);
    ::close(sv[1]);
  }
  int sv[2] = {-1, -1};  // sv[0] the caller's end, sv[1] the end the BBS hands the door
};

TEST_F(Door32Socket, TelnetIsFilteredFromInputByte255IsDoubledAndTheSocketIsLeftToTheBbs) {
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .stdioOnPty = false, .inherit = {sv[1]}});
  CallerEnd caller(sv[0]);
  caller.answer(kCursorQuery, kCursorReport);
  Visit visit;
  // A command and a sub-negotiation in the middle of the name; neither is typing.
  visit.wrestlerName =
      std::string("Jo\xff\xfd\x01", 5) + "e" + std::string("\xff\xfa\x18\x00xterm\xff\xf0", 11) + "\r";
  ASSERT_TRUE(playWholeVisit(caller, visit));
  EXPECT_EQ(door.waitExit(10), 0);

  const std::string& out = caller.all();
  EXPECT_NE(out.find("Grapplon\xff\xff"
                     "Arena"),
            std::string::npos)
      << "byte 255 goes out doubled";
  for (size_t i = 0; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) != 255) continue;
    ASSERT_LT(i + 1, out.size());
    EXPECT_EQ(static_cast<unsigned char>(out[i + 1]), 255) << "a telnet command was sent at byte " << i;
    ++i;
  }
  EXPECT_EQ(roster::PlayerFile::open(dir / "player.dat").readRecord(3).wrestlerName.substr(0, 4), "Joe ");
  EXPECT_TRUE(stillConnected(sv[1], sv[0]));
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

// The referee's count pauses six seconds in all; a caller who hangs up on an inherited
// socket (no signal comes) is let go within a second all the same.
TEST_F(Door32Socket, AHangUpDuringTheRefereesCountEndsTheRunAtOnce) {
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .stdioOnPty = false, .inherit = {sv[1]}});
  CallerEnd caller(sv[0]);
  caller.answer(kCursorQuery, kCursorReport);
  Visit visit;
  visit.stopAtThePin = true;
  ASSERT_TRUE(playWholeVisit(caller, visit));
  // The last line of the digit one (CP437 200 205 188); the three-second wait follows.
  ASSERT_TRUE(caller.expect("\xC8\xCD\xBC\x1b[0m\r\n", 10)) << visible(caller.unconsumed());
  ::close(sv[0]);
  sv[0] = -1;
  EXPECT_EQ(door.waitExit(1.0), 0) << "the door counted on for a caller who had gone";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

TEST_F(Door32Socket, SigtermEndsTheSessionAsAHangUpDoes) {
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .stdioOnPty = false, .inherit = {sv[1]}});
  CallerEnd caller(sv[0]);
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  door.signal(SIGTERM);
  EXPECT_EQ(door.waitExit(2), 0);
  caller.drain(0.2);
  EXPECT_EQ(caller.unconsumed().find("Thank you"), std::string::npos) << "no farewell on a hang-up";
  EXPECT_TRUE(stillConnected(sv[1], sv[0]));
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

TEST_F(BbsSession, StdioTelnetUnderSocatNegotiatesAndPlays) {
  if (!fs::exists("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed";
  prepareGameDir(dir, "DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText());
  const int port = freeLocalPort();
  const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
  const std::string exec = "EXEC:" + std::string(GRAPPLON_BINARY) + " door.cfg /STDIO /TELNET";
  DoorProcess socat({.args = {"-d", "-d", listen, exec}, .dir = dir.path(), .program = "/usr/bin/socat"});
  CallerEnd log(socat.terminal());
  ASSERT_TRUE(log.expect("listening on", 10)) << log.all();

  const int s = connectLocal(port);
  ASSERT_GE(s, 0);
  CallerEnd client(s);
  ASSERT_TRUE(client.expect("\xff\xfb\x01", 10)) << "WILL ECHO; got " << visible(client.all());
  EXPECT_NE(client.all().find("\xff\xfb\x03"), std::string::npos) << "WILL SUPPRESS-GO-AHEAD";
  // The client agrees, as telnet does, and sends ENTER as CR NUL.
  client.send("\xff\xfd\x01\xff\xfd\x03");
  client.answer(kCursorQuery, kCursorReport);
  Visit visit;
  visit.enter = std::string("\r\0", 2);
  visit.wrestlerName = "Telnet Terror" + visit.enter;
  ASSERT_TRUE(playWholeVisit(client, visit));
  EXPECT_TRUE(client.waitFor([&](const std::string&) { return client.peerClosed(); }, 10));
  ::close(s);
  EXPECT_EQ(rosterCount(dir), 3);
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

TEST_F(BbsSession, ALocalDropFileWithStdioServesTheCallerAndIgnoresSysopKeysFromThere) {
  prepareGameDir(dir, "DOOR.SYS");
  DoorSysFields local;
  local.port = "COM0:";  // the BBS says: a local logon
  dir.write("DOOR.SYS", doorSysText(local));
  dir.write("shell.sh", "#!/bin/sh\ntouch '" + (dir / "shell-ran").string() + "'\n");
  ::chmod((dir / "shell.sh").c_str(), 0755);
  DoorProcess door({.args = {"door.cfg", "/STDIO", "/SHELL"},
                    .dir = dir.path(),
                    .env = {{"SHELL", (dir / "shell.sh").string()}}});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  // F5, three Up arrows, F10 and F8 as a terminal sends them, then ENTER.
  caller.send("\x1b[15~\x1b[A\x1b[A\x1b[A\x1b[21~\x1b[19~\r");
  ASSERT_TRUE(caller.expect("call Yourself? ", 15)) << visible(caller.unconsumed());

  door.signal(SIGHUP);  // the BBS hangs up
  EXPECT_EQ(door.waitExit(2), 0);
  EXPECT_FALSE(fs::exists(dir / "shell-ran")) << "no shell for keys from the caller's line";
  const int left = std::stoi(linesOf(dir, "DOOR.SYS")[18]);
  EXPECT_TRUE(left == 60 || left == 59) << "no minutes were given: " << left;
  EXPECT_EQ(caller.all().find("Sysop CHAT"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

TEST_F(BbsSession, Utf8SendsTheScreensInUnicodeForAHostThatDoesNotConvert) {
  prepareGameDir(dir, "DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText());
  DoorProcess door({.args = {"door.cfg", "/STDIO", "/UTF8"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  EXPECT_NE(caller.all().find("\xe2\x95\x94"), std::string::npos) << "the frame's corner as UTF-8";
  EXPECT_EQ(caller.all().find('\xc9'), std::string::npos) << "no bare code page 437 byte";
  VtermScreen screen;
  screen.feedUtf8(caller.all());
  bool corner = false;
  for (int r = 1; r <= 24; ++r) corner |= screen.row(r).find("\u2554") != std::string::npos;
  EXPECT_TRUE(corner);
  door.signal(SIGHUP);
  EXPECT_EQ(door.waitExit(2), 0);
}

TEST_F(BbsSession, AFailureWithStdioIsLoggedAndNothingReachesTheCallersScreen) {
  // No configuration file: the run-time error goes to the error report, which shows
  // itself on the (headless) local screen only; standard error is the caller's screen.
  DoorProcess door({.args = {"missing.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  EXPECT_EQ(door.waitExit(10), 0);
  caller.drain(0.2);
  EXPECT_EQ(visible(caller.all()), "");
  const std::string log = dir.read("GTHOLD.ERR");
  const std::string start = "Gatehold: ERROR #  53  in Line 0  ON ";
  EXPECT_EQ(log.substr(0, start.size()), start) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

}  // namespace
}  // namespace grapplon::testing

namespace grapplon::testing {
namespace {

// Mystic and Synchronet on Linux say "your standard input/output is the caller" with
// DOOR32.SYS comm type 0. Without /STDIO the door first takes its terminal for the
// sysop's console; nothing of that may reach the caller, before or after the drop file
// says whose terminal it is.
TEST_F(BbsSession, Door32CommTypeZeroWithoutStdioSendsTheCallerNothingButTheGame) {
  prepareGameDir(dir, "door32.sys");
  dir.write("door32.sys", "0\r\n0\r\n38400\r\nMystic\r\n1\r\nJoe Caller\r\nJoey\r\n10\r\n60\r\n1\r\n1\r\n");
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .env = {{"TERM", "xterm"}}});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect(kCursorQuery, 15)) << visible(caller.all());
  // The door's own first screen, and nothing before it.
  const std::string first = "\x1b[1;37;40m\x1b[2J\x1b[1;1f\x1b[1;30;40m\xFE\x1b[0m";
  EXPECT_EQ(visible(caller.all().substr(0, first.size())), visible(first));
  ASSERT_TRUE(playWholeVisit(caller));
  EXPECT_EQ(door.waitExit(10), 0);
  EXPECT_EQ(caller.all().find("\x1b[?1049"), std::string::npos) << "curses wrote to the caller";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

}  // namespace
}  // namespace grapplon::testing
