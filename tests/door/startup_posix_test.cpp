// Start-up on POSIX: which line DOOR32.SYS line 2 names by what the descriptor is, and a
// descriptor that is no line refused without a byte written to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/caller_line.h"
#include "door_fixture.h"
#include "session/caller_session.h"

namespace grapplon::testing {
namespace {

using Kind = platform::LineRequest::Kind;

// Checks how start-up settles on the caller's line from real descriptors. The first test runs the
// whole of start-up with a log file's descriptor in the drop file and follows the refusal to the
// error log, the screen and the untouched files. The table test after it calls chooseCallerLine
// alone: it opens one descriptor of each sort, puts the one its case names into the session and
// compares the returned request field by field. No line is opened there, so the test closes its
// own descriptors at the end.
TEST_F(StartUp, ADoor32HandleThatIsARegularFileIsRefusedAndNeverWrittenTo) {
  const int file = ::open((s.dir / "bbs.log").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::write(file, "the BBS's log\n", 14), 14);
  s.dir.write("door32.sys", "2\r\n" + std::to_string(file) +
                                "\r\n38400\r\nSome BBS\r\n1\r\nJoe Caller\r\nJoey\r\n10\r\n60\r\n1\r\n1\r\n");
  writeConfig((s.dir / "door32.sys").string());
  // The console starts out interactive, so finding it headless afterwards shows that start-up
  // switched it off even though the line was refused.
  installKeyboard(s, /*interactive=*/true);
  EXPECT_EQ(sessionEndOf([&] { start("door.cfg"); }), 0);
  ::close(file);
  EXPECT_FALSE(request.has_value()) << "no line is made";
  EXPECT_FALSE(s.console.frontEnd().interactive());
  // The same 14 bytes as before: neither a farewell nor a terminal query went into the file.
  EXPECT_EQ(s.dir.read("bbs.log"), "the BBS's log\n");
  EXPECT_NE(errorLog().find("ERROR #  52  in Line 0 "), std::string::npos) << errorLog();
  EXPECT_EQ(s.screenText(20), std::string(19, ' ') + "Bad File Number  Aborting.......");
  // Row 20 has the general name of error 52; this row adds which handle was refused and what it
  // turned out to be.
  EXPECT_EQ(s.screenText(22),
            "DOOR32.SYS handle " + std::to_string(file) + " is a regular file, not a socket or terminal");
  EXPECT_EQ(s.dir.read("door32.sys").substr(0, 3), "2\r\n") << "no write-back";
}

// One row of the table: name labels the test, the fields from tail to comPort are what start-up is
// given, and those from kind to device are the request expected back.
struct LineCase {
  const char* name;
  const char* tail;
  int16_t dropFileKind, commType;
  // What DOOR32.SYS line 2 names: a socket, a terminal, a regular file, a pipe, a
  // number that is not open, -1, or the door's own standard input.
  enum { socketFd, terminalFd, fileFd, pipeFd, closedFd, noFd, stdinFd } handle;
  int16_t comPort;
  Kind kind;
  bool telnet, telnetServer;
  const char* device;
};

class LineChoice : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineChoice, FollowsTheSwitchesTheDropFileAndWhatTheHandleIs) {
  const auto& c = GetParam();
  TestSession s;
  // Only COM3 is given a device by name, so port 2 has to fall back to the default, /dev/ttyS1,
  // one below the port's number.
  s.env.set("COM3", "/dev/ttyUSB0");
  s.ctx.switches = door::parseCommandLine(c.tail, s.env);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // A pseudo-terminal stands in for a serial line. Its other side can be opened only after grantpt
  // and unlockpt, and O_NOCTTY keeps either side from becoming the test's controlling terminal.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int file = ::open((s.dir / "log.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  // Gives a number that was valid a moment ago and is not open now. It has to come after the other
  // descriptors, because the system hands out the lowest free number and a later open would bring
  // this one back to life.
  const int closed = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ::close(closed);
  int handle = -1;
  switch (c.handle) {
    case LineCase::socketFd: handle = sv[1]; break;
    case LineCase::terminalFd: handle = terminal; break;
    case LineCase::fileFd: handle = file; break;
    case LineCase::pipeFd: handle = pipeFds[1]; break;
    case LineCase::closedFd: handle = closed; break;
    case LineCase::noFd: handle = -1; break;
    // The door's own standard input is known by its number, 0, whatever the test run has connected
    // to it.
    case LineCase::stdinFd: handle = 0; break;
  }
  s.ctx.session.DropFileKind = c.dropFileKind;
  s.ctx.session.Door32CommType = c.commType;
  s.ctx.session.Door32Handle = handle;
  s.ctx.session.ComPort = c.comPort;
  const auto r = door::chooseCallerLine(s.ctx);
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.coding.telnet, c.telnet);
  EXPECT_EQ(r.coding.telnetServer, c.telnetServer);
  // The descriptor is compared just for the two kinds that take over the handle from the drop
  // file.
  if (c.kind == Kind::socket || c.kind == Kind::serialFd) {
    EXPECT_EQ(r.fd, handle);
  }
  // The refusal must name the handle and say what it is; for the other kinds the text must stay
  // empty, since it marks a line that cannot be used.
  if (c.kind == Kind::unusable) {
    EXPECT_NE(r.problem.find("handle " + std::to_string(handle) + " is a "), std::string::npos) << r.problem;
  } else {
    EXPECT_EQ(r.problem, "");
  }
  EXPECT_EQ(r.device, c.device);
  // The closed number is left out, as it may belong to something else by now, and so is standard
  // input, which the test does not own.
  for (int fd : {sv[0], sv[1], master, terminal, file, pipeFds[0], pipeFds[1]}) ::close(fd);
}

constexpr int16_t kD32 = session::kDoor32Sys, kDoor = session::kDoorSys;
INSTANTIATE_TEST_SUITE_P(
    Door, LineChoice,
    ::testing::Values(
        LineCase{"Stdio", "d.cfg /STDIO", kDoor, 0, LineCase::noFd, 1, Kind::stdio, false, false, ""},
        LineCase{"StdioTelnetServer", "d.cfg /STDIO /TELNET", kDoor, 0, LineCase::noFd, 1, Kind::stdio, true,
                 true, ""},
        LineCase{"Door32Local", "d.cfg", kD32, 0, LineCase::noFd, 0, Kind::stdio, false, false, ""},
        // WWIV's "DOOR32 (Socket)": comm type 0 with the caller's socket on line 2.
        LineCase{"Door32LocalSocket", "d.cfg", kD32, 0, LineCase::socketFd, 0, Kind::socket, true, false, ""},
        LineCase{"Door32LocalIsStandardInput", "d.cfg", kD32, 0, LineCase::stdinFd, 0, Kind::stdio, false,
                 false, ""},
        LineCase{"Door32LocalTerminal", "d.cfg", kD32, 0, LineCase::terminalFd, 0, Kind::serialFd, false, false,
                 ""},
        LineCase{"Door32LocalRegularFile", "d.cfg", kD32, 0, LineCase::fileFd, 0, Kind::unusable, false, false,
                 ""},
        LineCase{"Door32Socket", "d.cfg", kD32, 2, LineCase::socketFd, 0, Kind::socket, true, false, ""},
        LineCase{"Door32SocketNoTelnet", "d.cfg /NOTELNET", kD32, 2, LineCase::socketFd, 0, Kind::socket, false,
                 false, ""},
        LineCase{"Door32SocketMinusOne", "d.cfg", kD32, 2, LineCase::noFd, 0, Kind::stdio, false, false, ""},
        LineCase{"Door32SocketClosed", "d.cfg", kD32, 2, LineCase::closedFd, 0, Kind::stdio, false, false,
                 ""},
        LineCase{"Door32SocketIsStandardInput", "d.cfg", kD32, 2, LineCase::stdinFd, 0, Kind::stdio, false,
                 false, ""},
        LineCase{"Door32SerialIsStandardInput", "d.cfg", kD32, 1, LineCase::stdinFd, 0, Kind::stdio, false,
                 false, ""},
        LineCase{"Door32Serial", "d.cfg", kD32, 1, LineCase::terminalFd, 0, Kind::serialFd, false, false, ""},
        LineCase{"Door32TelnetOnATerminal", "d.cfg", kD32, 2, LineCase::terminalFd, 0, Kind::serialFd, false,
                 false, ""},
        LineCase{"Door32RegularFile", "d.cfg", kD32, 2, LineCase::fileFd, 0, Kind::unusable, false, false, ""},
        LineCase{"Door32Pipe", "d.cfg", kD32, 1, LineCase::pipeFd, 0, Kind::unusable, false, false, ""},
        LineCase{"Connect", "d.cfg /CONNECT:2323", kDoor, 0, LineCase::noFd, 1, Kind::connect, false, false, ""},
        LineCase{"ConnectTelnet", "d.cfg /CONNECT:2323 /TELNET", kDoor, 0, LineCase::noFd, 1, Kind::connect, true,
                 false, ""},
        LineCase{"Com2", "d.cfg", kDoor, 0, LineCase::noFd, 2, Kind::serialDevice, false, false,
                 "/dev/ttyS1"},
        LineCase{"Com3Named", "d.cfg", kDoor, 0, LineCase::noFd, 3, Kind::serialDevice, false, false,
                 "/dev/ttyUSB0"},
        LineCase{"Port0", "d.cfg", kDoor, 0, LineCase::noFd, 0, Kind::none, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace grapplon::testing
