#include "platform/line_transports.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/hangup_signals.h"
#include "platform/open_line.h"
#include "support/bytes.h"

namespace grapplon::platform {
namespace {

std::string readAvailable(int fd) {
  std::string out;
  char buf[256];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Waits (with a deadline, not a fixed time) until the line has something to report.
void waitForLine(Transport& t, int ms = 2000) {
  pollfd p{static_cast<int>(t.waitHandle()), POLLIN, 0};
  ::poll(&p, 1, ms);
}

std::string drain(Transport& t) {
  std::string got;
  for (int b; (b = t.read()) >= 0;) got.push_back(static_cast<char>(b));
  return got;
}

// A caller whose end takes nothing (XOFF on a serial line, a full socket buffer): the
// line asks the door about once a second whether to go on waiting, delivers everything
// in order while the door says so, and drops the rest at once when the door says the
// session is over. The descriptor keeps its blocking mode.
TEST(HeldOutput, WaitsWhileTheDoorSaysSoAndDropsTheRestWhenItIsOver) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int size = 4096;
  ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  std::string big;
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  {
    SocketTransport line(::dup(sv[0]), LineCoding{});
    ASSERT_TRUE(line.open());
    std::string received;
    int asked = 0;
    // The caller reads only when the line has waited: every byte still arrives in order.
    line.setHeldOutputWatch([&] {
      ++asked;
      received += readAvailable(sv[1]);
      return false;
    });
    line.send(big);
    received += readAvailable(sv[1]);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(received == big);
    EXPECT_FALSE(line.carrierLost());

    // Now the caller takes nothing more, and the session is over.
    asked = 0;
    line.setHeldOutputWatch([&] { return ++asked > 0; });
    line.send(big);  // returns at the first full buffer instead of waiting for ever
    EXPECT_EQ(asked, 1);
    line.send("more");
    line.flush();  // the door's next wait
    EXPECT_EQ(asked, 2) << "each later write gives up at once too";
    EXPECT_FALSE(line.carrierLost()) << "held output is not a hang-up";
    EXPECT_LT(readAvailable(sv[1]).size(), big.size());
    line.close();
  }
  EXPECT_EQ(::fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0) << "the blocking mode is given back";
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(SocketTransport, FiltersTelnetAndGivesTheSocketBackAsItWas) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int doorCopy = ::dup(sv[0]);  // the descriptor the door inherits
  {
    SocketTransport line(doorCopy, LineCoding{.telnet = true});
    ASSERT_TRUE(line.open());
    EXPECT_EQ(readAvailable(sv[1]), "");  // no negotiation on an inherited socket
    const std::string typed = "1\xFF\xFB\x01" "2\xFF\xFA\x18\x01\xFF\xF0" "3\r\n";
    ASSERT_EQ(::write(sv[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_TRUE(line.waiting());
    EXPECT_SENT(drain(line), "123\r");
    line.send("a\xFF" "b");
    line.flush();
    EXPECT_SENT(readAvailable(sv[1]), "a\xFF\xFF" "b");
    EXPECT_FALSE(line.carrierLost());
    line.close();
  }
  EXPECT_EQ(::fcntl(doorCopy, F_GETFD), -1);  // only the door's copy is closed
  int flags = ::fcntl(sv[0], F_GETFL);
  ASSERT_NE(flags, -1);
  EXPECT_EQ(flags & O_NONBLOCK, 0);  // still blocking for the BBS
  ASSERT_EQ(::write(sv[1], "x", 1), 1);  // and still connected
  char c;
  EXPECT_EQ(::read(sv[0], &c, 1), 1);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(SocketTransport, PeerClosingIsACarrierLoss) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  SocketTransport line(sv[0], LineCoding{});
  ASSERT_TRUE(line.open());
  ::close(sv[1]);
  EXPECT_FALSE(line.waiting());
  EXPECT_TRUE(line.carrierLost());
  line.send("ignored");  // no SIGPIPE, no throw
}

// Output is gathered and goes out in one write at a flush, at close, or once a good
// screenful has gathered; the bytes are the same either way.
TEST(SocketTransport, GathersOutputIntoFewWrites) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  SocketTransport line(sv[0], LineCoding{.telnet = true});
  ASSERT_TRUE(line.open());
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    line.send("\x1b[1;1f");
    line.send(std::string(1, static_cast<char>('a' + i % 26)));
    expected += "\x1b[1;1f" + std::string(1, static_cast<char>('a' + i % 26));
  }
  line.send("\xFF");
  expected += "\xFF\xFF";
  EXPECT_EQ(readAvailable(sv[1]), "") << "nothing yet";
  line.flush();
  // One write: the peer's first read takes it all (a socket pair keeps a write whole).
  char buf[4096];
  EXPECT_EQ(::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), static_cast<ssize_t>(expected.size()));
  EXPECT_SENT(std::string(buf, expected.size()), expected);

  const std::string listing(20000, 'x');  // a long listing streams without a flush
  line.send(listing);
  std::string got = readAvailable(sv[1]);
  EXPECT_GE(got.size(), 8192u);
  line.send("bye");
  line.close();  // sends what is left
  got += readAvailable(sv[1]);
  EXPECT_EQ(got, listing + "bye");
  ::close(sv[1]);
}

TEST(SocketTransport, Utf8LineSendsCp437AsUnicode) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  SocketTransport line(sv[0], LineCoding{.utf8 = true});
  ASSERT_TRUE(line.open());
  line.send("\x1b[1;31;40m\xDB\r\n");
  line.flush();
  EXPECT_SENT(readAvailable(sv[1]), "\x1b[1;31;40m\xE2\x96\x88\r\n");
  ::close(sv[1]);
}

TEST(SerialTransport, PseudoTerminalStandsInForAModemLine) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  SerialTransport line{std::string(name)};
  ASSERT_TRUE(line.open());
  ASSERT_EQ(::write(master, "hi", 2), 2);
  waitForLine(line);
  EXPECT_EQ(drain(line), "hi");
  line.send("\r\n");
  line.flush();
  char buf[8];
  EXPECT_EQ(::read(master, buf, sizeof buf), 2);  // raw: no output processing
  ::close(master);
  waitForLine(line);
  EXPECT_TRUE(line.carrierLost());
  line.close();
}

TEST(OpenLine, ComEnvironmentNamesTheDevice) {
  MapEnvironment env(std::map<std::string, std::string>{{"COM2", "/dev/ttyUSB0"}});
  EXPECT_EQ(serialDeviceFor(1, env), "/dev/ttyS0");
  EXPECT_EQ(serialDeviceFor(2, env), "/dev/ttyUSB0");
  EXPECT_FALSE(descriptorIsOpen(-1));
  int fd = ::open("/dev/null", O_RDONLY);
  EXPECT_TRUE(descriptorIsOpen(fd));
  ::close(fd);
  EXPECT_FALSE(descriptorIsOpen(fd));
}

TEST(HangupSignals, RaisedFlagIsACarrierLossOnEveryLine) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  SocketTransport line(sv[0], LineCoding{});
  ASSERT_TRUE(line.open());
  EXPECT_FALSE(line.carrierLost());
  setHangupSignalled(true);
  EXPECT_TRUE(line.carrierLost());
  setHangupSignalled(false);
  ::close(sv[1]);
}

}  // namespace
}  // namespace grapplon::platform
