// How the built door takes the caller's line from what the BBS hands it: the DOOR32.SYS
// handle is judged by what the descriptor is, and the door's own terminal never becomes
// the sysop's console while a caller is on another line, unless the sysop asks for it.
#include <fcntl.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "caller_visit.h"
#include "door_process.h"
#include "roster/player_file.h"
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
// The door's first screen begins so; nothing may come before it.
const std::string kFirstScreen = "\x1b[1;37;40m\x1b[2J\x1b[1;1f\x1b[1;30;40m\xFE\x1b[0m";

void prepareGameDir(const TempDir& dir, const std::string& dropFile, const std::string& dropText) {
  for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
    fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name, fs::copy_options::overwrite_existing);
  dir.write("door.cfg", doorConfig((dir / dropFile).string()));
  dir.write(dropFile, dropText);
}

std::string door32Sys(int commType, int handle) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nSome BBS\r\n1\r\nJoe Caller\r\nJoey\r\n10\r\n60\r\n1\r\n1\r\n";
}

// A pseudo-terminal pair held by the test: the master is the far end of the line.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    name = ::ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string name;
};

std::string upToTheFirstPause(const std::string& bytes) {
  const std::string pause = "to Continue";
  return bytes.substr(0, bytes.find(pause) + pause.size());
}

struct HandleCase {
  const char* name;
  enum { stdinFd, stdoutFd, socketFd, fileFd, pipeFd, closedFd, minusOne } handle;
  enum { onTerminal, onSocket, refused } outcome;
};

class Door32Handle : public ::testing::TestWithParam<HandleCase> {
 protected:
  static std::string bytesToFirstPauseOnHandleZero() {
    TempDir other;
    prepareGameDir(other, "door32.sys", door32Sys(2, 0));
    DoorProcess door({.args = {"door.cfg"}, .dir = other.path(), .env = {{"TERM", "xterm"}}});
    CallerEnd caller(door.terminal());
    caller.answer(kCursorQuery, kCursorReport);
    if (!caller.expect("to Continue", 15)) return "(no pause came)";
    door.signal(SIGHUP);
    door.waitExit(5);
    return upToTheFirstPause(caller.all());
  }
  TempDir dir;
};

// What reaches the caller, byte for byte: on every line the door takes, the same bytes up
// to the first pause, starting with the first screen; on a line it refuses, nothing, on
// either side, and the handle's file or pipe is never written.
TEST_P(Door32Handle, IsTakenForWhatTheDescriptorIs) {
  const HandleCase& c = GetParam();
  int sv[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int pipeFds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string logLine = "12:00 the BBS's own log\n";
  dir.write("bbs.log", logLine);
  const int file = ::open((dir / "bbs.log").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);

  int handle = -1;
  std::vector<int> inherit;
  switch (c.handle) {
    case HandleCase::stdinFd: handle = 0; break;
    case HandleCase::stdoutFd: handle = 1; break;
    case HandleCase::socketFd: handle = sv[1]; break;
    case HandleCase::fileFd: handle = file; break;
    case HandleCase::pipeFd: handle = pipeFds[1]; break;
    case HandleCase::closedFd: handle = 200; break;  // nothing is open there in the door
    case HandleCase::minusOne: handle = -1; break;
  }
  if (handle > 2 && handle != 200) inherit.push_back(handle);
  prepareGameDir(dir, "door32.sys", door32Sys(2, handle));

  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .env = {{"TERM", "xterm"}}, .inherit = inherit});
  CallerEnd terminal(door.terminal());
  CallerEnd socket(sv[0]);
  terminal.answer(kCursorQuery, kCursorReport);
  socket.answer(kCursorQuery, kCursorReport);

  if (c.outcome == HandleCase::refused) {
    EXPECT_EQ(door.waitExit(15), 0);
    terminal.drain(0.2);
    socket.drain(0.05);
    EXPECT_EQ(visible(terminal.all()), "") << "the door's terminal may be the caller's";
    EXPECT_EQ(visible(socket.all()), "");
    char buf[64];
    EXPECT_LT(::read(pipeFds[0], buf, sizeof buf), 1) << "nothing was written into the pipe";
    EXPECT_EQ(dir.read("bbs.log"), logLine);
    const std::string log = dir.read("GTHOLD.ERR");
    EXPECT_EQ(log.rfind("Gatehold: ERROR #  52  in Line 0  ON ", 0), 0u) << log;
  } else {
    CallerEnd& caller = c.outcome == HandleCase::onSocket ? socket : terminal;
    CallerEnd& other = c.outcome == HandleCase::onSocket ? terminal : socket;
    ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
    EXPECT_EQ(visible(caller.all().substr(0, kFirstScreen.size())), visible(kFirstScreen));
    // Every line the door takes carries the very same bytes to the first pause as the
    // door's own terminal does when DOOR32.SYS says so with handle 0.
    if (handle != 0) {
      EXPECT_EQ(visible(upToTheFirstPause(caller.all())), visible(bytesToFirstPauseOnHandleZero()));
    }
    door.signal(SIGHUP);
    EXPECT_EQ(door.waitExit(5), 0);
    other.drain(0.1);
    EXPECT_EQ(visible(other.all()), "");
    EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
  }
  for (int fd : {sv[0], sv[1], pipeFds[0], pipeFds[1], file}) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Door, Door32Handle,
                         ::testing::Values(HandleCase{"Zero", HandleCase::stdinFd, HandleCase::onTerminal},
                                           HandleCase{"One", HandleCase::stdoutFd, HandleCase::onTerminal},
                                           HandleCase{"ASocket", HandleCase::socketFd, HandleCase::onSocket},
                                           HandleCase{"ARegularFile", HandleCase::fileFd, HandleCase::refused},
                                           HandleCase{"APipe", HandleCase::pipeFd, HandleCase::refused},
                                           HandleCase{"AClosedNumber", HandleCase::closedFd, HandleCase::onTerminal},
                                           HandleCase{"MinusOne", HandleCase::minusOne, HandleCase::onTerminal}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stdio host started without /STDIO: DOOR.SYS says "COM1:", and the door's standard
// input/output is in truth the caller's terminal. The game goes to the serial port; the
// caller's terminal gets one plain line saying so and nothing else: no status block, and
// its arrow and function keys are no sysop keys.
TEST(SerialDoorSys, WithoutStdioTheDoorsOwnTerminalGetsOneLineAndItsKeysAreNoSysopKeys) {
  TempDir dir;
  Pty com1;
  int bbsCopy = ::open(com1.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // the BBS holds the port too
  ASSERT_GE(bbsCopy, 0);
  prepareGameDir(dir, "DOOR.SYS", doorSysText());
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .env = {{"COM1", com1.name}, {"TERM", "xterm"}}});
  CallerEnd terminal(door.terminal());
  CallerEnd port(com1.master);
  port.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(port.expect("to Continue", 15)) << visible(port.all());
  // The terminal's own echo is off, as a BBS's pseudo-terminal for a door has it: what
  // arrives there from now on came from the door.
  termios t{};
  ASSERT_EQ(::tcgetattr(door.terminal(), &t), 0);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  ASSERT_EQ(::tcsetattr(door.terminal(), TCSANOW, &t), 0);
  // Up (five minutes more) three times, Right (security up), F10 (chat), as xterm sends them.
  terminal.send("\x1b[A\x1b[A\x1b[A\x1b[C\x1b[21~");
  port.send("\r");
  ASSERT_TRUE(port.expect("call Yourself? ", 15)) << visible(port.unconsumed());
  port.drain(0.3);
  EXPECT_EQ(port.all().find("CHAT"), std::string::npos);

  ::close(com1.master);  // the modem hangs up
  com1.master = -1;
  EXPECT_EQ(door.waitExit(5), 0);
  terminal.drain(0.1);
  // (The pseudo-terminal's output processing makes the LF a CR LF.)
  EXPECT_EQ(visible(terminal.all()),
            visible("grapplon plays on " + com1.name + "; a BBS that passes callers on stdio needs /STDIO\r\r\n"));
  const auto doorSys = platform::splitLines(dir.read("DOOR.SYS"));
  ASSERT_EQ(doorSys.size(), 52u);
  EXPECT_EQ(doorSys[14], "10") << "the security level is as the BBS gave it";
  const int left = std::stoi(doorSys[18]);
  EXPECT_TRUE(left == 60 || left == 59) << "no minutes were given: " << left;
  ::close(bbsCopy);
}

// Backspace as DEL (PuTTY, xterm, Linux telnet), arrows, an F-key and Delete as terminals
// send them: the keys edit or do nothing, and no byte of a sequence enters an answer.
TEST(CallerKeys, DelErasesAndEscapeSequencesNeverEnterAnAnswer) {
  TempDir dir;
  prepareGameDir(dir, "DOOR.SYS", doorSysText());
  DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  Visit visit;
  visit.wrestlerName = "Hulk\x7f\x7f" "ll\x1b[A\x1bOP Hogan\x1b[3~n\r";
  visit.atFirstMainMenu = [](CallerEnd& c) { c.send("\x1b[B\x1b[D"); };  // arrows choose nothing
  ASSERT_TRUE(playWholeVisit(caller, visit));
  EXPECT_EQ(door.waitExit(10), 0);
  EXPECT_EQ(roster::PlayerFile::open(dir / "player.dat").readRecord(3).wrestlerName.substr(0, 11), "Hull Hogan ");
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

// The caller's screen at the moment `bytes` had arrived, as a terminal of `rows` rows
// shows it: rows 1 to 24, then whether every row below is blank.
std::vector<std::string> rowsShown(const std::string& bytes, int rows) {
  VtermScreen screen(rows, 80);
  screen.feed(bytes);
  std::vector<std::string> shown;
  for (int r = 1; r <= 24; ++r) shown.push_back(screen.row(r));
  bool blankBelow = true;
  for (int r = 25; r <= rows; ++r) blankBelow = blankBelow && screen.row(r).empty();
  shown.push_back(blankBelow ? "(blank below)" : "(rows below 24 written)");
  return shown;
}

// An 80x25 caller (SyncTERM without its status line, many telnet clients): the screens
// that scroll, the illegal-object table asked again and the scoreboard, look as they do
// on 24 rows.
TEST(TerminalHeight, ScrollingScreensLookTheSameOn24And25Rows) {
  TempDir dir;
  prepareGameDir(dir, "DOOR.SYS", doorSysText());
  DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, "\x1b[25;80R");
  Visit visit;
  visit.objectAnswers = {"7", "1"};  // 7 is no object: the table comes again
  ASSERT_TRUE(playWholeVisit(caller, visit));
  EXPECT_EQ(door.waitExit(10), 0);
  const std::string& all = caller.all();

  // The table asked for the second time, as the caller looks at it.
  const std::string chain = "Chain                  60%                        5";
  const size_t second = all.find(chain, all.find(chain) + 1);
  ASSERT_NE(second, std::string::npos);
  const std::string atTable = all.substr(0, all.find("\x1b[0m", second) + 4);
  // The first scoreboard page, as the caller looks at it at its pause.
  const size_t question = all.rfind("Scoreboard (Y/N): ");
  ASSERT_NE(question, std::string::npos);
  const size_t pause = all.find("to Continue", question);
  ASSERT_NE(pause, std::string::npos);
  const std::string atScoreboard = all.substr(0, pause + 11);

  for (const std::string* bytes : {&atTable, &atScoreboard}) {
    const auto on24 = rowsShown(*bytes, 24);
    EXPECT_EQ(rowsShown(*bytes, 25), on24);
    EXPECT_EQ(rowsShown(*bytes, 50), on24);
  }
  const auto table = rowsShown(atTable, 24);
  EXPECT_NE(std::find(table.begin(), table.end(), " [5] Club                   70%                        4"), table.end());
  EXPECT_NE(std::find(table.begin(), table.end(), " [6] " + chain), table.end());
}

// A caller without ANSI: the match's strength lines and bars each on a line of their own.
TEST(PlainCaller, GetsTheMatchLinesEachOnALineOfItsOwn) {
  TempDir dir;
  DoorSysFields plain;
  plain.graphics = "NG";
  prepareGameDir(dir, "DOOR.SYS", doorSysText(plain));
  DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());  // a terminal that never answers the ANSI check
  ASSERT_TRUE(playWholeVisit(caller));
  EXPECT_EQ(door.waitExit(10), 0);
  const std::string& all = caller.all();
  const size_t checked = all.rfind(kCursorQuery);
  ASSERT_NE(checked, std::string::npos);
  EXPECT_EQ(all.find("\x1b", checked + kCursorQuery.size()), std::string::npos)
      << "after the terminal check, no escape sequence for a plain caller";
  EXPECT_NE(all.find("\r\nHulk Hogwash is at Strength Level  80\r\n" + std::string(80, '\xDB') + "\r\n"),
            std::string::npos)
      << visible(all.substr(all.find("Strength Level") - 100, 400));
  EXPECT_NE(all.find("\r\nThe Bullet is at Strength Level \r\nPlease Select Move : "), std::string::npos);
}

// The sysop who runs a serial-line door from the node's own terminal asks for the
// console there with /CONSOLE: the status block is drawn on it and its keys are sysop
// keys.
TEST(SerialDoorSys, WithConsoleTheDoorsOwnTerminalIsTheSysopsConsole) {
  TempDir dir;
  Pty com1;
  prepareGameDir(dir, "DOOR.SYS", doorSysText());
  DoorProcess door(
      {.args = {"door.cfg", "/CONSOLE"}, .dir = dir.path(), .env = {{"COM1", com1.name}, {"TERM", "xterm"}}});
  CallerEnd console(door.terminal());
  CallerEnd port(com1.master);
  port.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(port.expect("to Continue", 15)) << visible(port.all());
  ASSERT_TRUE(console.expect("Joe Caller", 10)) << "the status block on the sysop's terminal";
  console.send("\x1b[A\x1b[A\x1b[A");  // fifteen minutes more
  console.drain(0.5);
  ::close(com1.master);  // the modem hangs up
  com1.master = -1;
  EXPECT_EQ(door.waitExit(5), 0);
  const auto doorSys = platform::splitLines(dir.read("DOOR.SYS"));
  ASSERT_EQ(doorSys.size(), 52u);
  const int left = std::stoi(doorSys[18]);
  EXPECT_TRUE(left == 75 || left == 74) << "the sysop gave fifteen minutes: " << left;
}

// An ANSI opening screen that holds byte 255 (a blank in code page 437).
const std::string kOpenWith255 = std::string("\x1b[2J\x1b[CGrapplon\xff") + "Arena\r\n";

// Synchronet's native socket door: the socket is Synchronet's own relay, which does the
// telnet escaping both ways, so the door passes 255 as it is, in and out.
TEST(SynchronetSocket, CarriesByte255UnchangedBothWays) {
  TempDir dir;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  prepareGameDir(dir, "door32.sys",
                 "2\r\n" + std::to_string(sv[1]) +
                     "\r\n38400\r\nSynchronet BBS for Linux  Version 3.19\r\n1\r\nJoe Caller\r\nJoey\r\n10\r\n60\r\n1\r\n1\r\n");
  dir.write("open.ans", kOpenWith255);
  DoorProcess door({.args = {"door.cfg"}, .dir = dir.path(), .stdioOnPty = false, .inherit = {sv[1]}});
  CallerEnd caller(sv[0]);
  caller.answer(kCursorQuery, kCursorReport);
  Visit visit;
  visit.wrestlerName = "Zed\xffKo\r";  // what the relay passes on for a caller's 0xFF
  ASSERT_TRUE(playWholeVisit(caller, visit));
  EXPECT_EQ(door.waitExit(10), 0);
  EXPECT_NE(caller.all().find("Grapplon\xff"
                              "Arena"),
            std::string::npos)
      << "byte 255 goes out once";
  EXPECT_EQ(caller.all().find("\xff\xff"), std::string::npos);
  // The 255 itself is no letter of a name; the K after it is.
  EXPECT_EQ(roster::PlayerFile::open(dir / "player.dat").readRecord(3).wrestlerName.substr(0, 6), "ZedKo ");
  ::close(sv[0]);
  ::close(sv[1]);
}

// ENiGMA's "io: socket": the host listens on a loopback port and the door connects to it.
// ENiGMA does the telnet work for its caller, so the connection carries the door's bytes
// as they are unless the sysop asks for telnet with /TELNET.
struct ConnectCase {
  const char* name;
  const char* extraSwitch;
  std::string artShown;       // how the art's byte 255 arrives
  std::string typedName;      // what the host passes on for the caller's name
  std::string storedName;
};

class ConnectBack : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectBack, TheDoorConnectsToTheHostsPortAndPlaysAWholeVisitThere) {
  const ConnectCase& c = GetParam();
  TempDir dir;
  sockaddr_in a{};
  const int listener = loopbackListener(1, a);
  ASSERT_GE(listener, 0);
  const std::string port = std::to_string(ntohs(a.sin_port));

  prepareGameDir(dir, "DOOR.SYS", doorSysText());  // ENiGMA writes "COM1:" all the same
  dir.write("open.ans", kOpenWith255);
  std::vector<std::string> args = {"door.cfg", "/CONNECT:" + port};
  if (*c.extraSwitch != '\0') args.emplace_back(c.extraSwitch);
  DoorProcess door({.args = args, .dir = dir.path(), .env = {{"TERM", "xterm"}}});
  CallerEnd terminal(door.terminal());
  const int conn = acceptWithin(listener, 10);
  ASSERT_GE(conn, 0) << "the door never connected";
  CallerEnd caller(conn);
  caller.answer(kCursorQuery, kCursorReport);
  Visit visit;
  visit.wrestlerName = c.typedName;
  ASSERT_TRUE(playWholeVisit(caller, visit));
  EXPECT_EQ(door.waitExit(10), 0);
  EXPECT_NE(caller.all().find("Grapplon" + c.artShown + "Arena"), std::string::npos);
  EXPECT_EQ(roster::PlayerFile::open(dir / "player.dat").readRecord(3).wrestlerName.substr(0, c.storedName.size()),
            c.storedName);
  EXPECT_TRUE(caller.waitFor([&](const std::string&) { return caller.peerClosed(); }, 5))
      << "the door closes its connection at the end";
  terminal.drain(0.1);
  EXPECT_EQ(visible(terminal.all()), "") << "nothing on the door's own terminal";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
  ::close(conn);
  ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Door, ConnectBack,
    ::testing::Values(
        // The 255 reaches the caller once, and a caller's 255 that the host passes on is
        // no letter of a name; the K after it is.
        ConnectCase{"AsTheHostDoesTelnet", "", "\xff", "Zed\xffKo\r", "ZedKo "},
        // With /TELNET the door filters: 255 doubled, a telnet command inside the name taken out.
        ConnectCase{"WithTelnet", "/TELNET", "\xff\xff", std::string("Jo\xff\xfd\x01", 5) + "e\r", "Joe "}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing listens on the port: the door says so through the error report and ends.
TEST(ConnectBackRefused, APortNobodyListensOnIsDeviceUnavailable) {
  TempDir dir;
  prepareGameDir(dir, "DOOR.SYS", doorSysText());
  DoorProcess door({.args = {"door.cfg", "/CONNECT:" + std::to_string(freeLocalPort())}, .dir = dir.path()});
  CallerEnd terminal(door.terminal());
  EXPECT_EQ(door.waitExit(15), 0);
  terminal.drain(0.1);
  EXPECT_EQ(visible(terminal.all()), "");
  EXPECT_EQ(dir.read("GTHOLD.ERR").rfind("Gatehold: ERROR #  68 ", 0), 0u);
}

// A host that listens but never accepts (its queue full): the door gives up within a few
// seconds, with the same report, where it used to wait two minutes in connect().
TEST(ConnectBackRefused, AHostThatNeverAcceptsIsDeviceUnavailableWithinSeconds) {
  TempDir dir;
  prepareGameDir(dir, "DOOR.SYS", doorSysText());
  sockaddr_in a{};
  const int listener = loopbackListener(0, a);
  ASSERT_GE(listener, 0);
  // Connections nobody accepts fill the queue; the system drops the SYNs that follow.
  std::vector<int> waiting;
  for (int i = 0; i < 3; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(c, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    waiting.push_back(c);
  }
  const auto start = std::chrono::steady_clock::now();
  DoorProcess door({.args = {"door.cfg", "/CONNECT:" + std::to_string(ntohs(a.sin_port))}, .dir = dir.path()});
  CallerEnd terminal(door.terminal());
  EXPECT_EQ(door.waitExit(40), 0) << "still waiting for the connection";
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 15) << "the connection's few seconds, then the report's pause";
  EXPECT_EQ(dir.read("GTHOLD.ERR").rfind("Gatehold: ERROR #  68 ", 0), 0u);
  for (int c : waiting) ::close(c);
  ::close(listener);
}

}  // namespace
}  // namespace grapplon::testing
