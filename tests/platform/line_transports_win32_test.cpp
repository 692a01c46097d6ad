// The caller's lines on Windows: a socket (the one the BBS passed made the door's own
// where Winsock does not know it, and given back blocking), standard input/output on
// pipes, a connection to the host's port, and what a passed handle is.
#include "platform/line_transports_win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/hangup_signals.h"
#include "platform/open_line.h"
#include "platform/system_calls.h"
#include "platform/wait.h"
#include "support/bytes.h"
#include "support/loopback_win32.h"
#include "support/temp_dir.h"

namespace grapplon::platform {
namespace {

using testing::LoopbackPair;

// What has reached `s` within a moment.
std::string received(SOCKET s, size_t atLeast = 1) {
  std::string out;
  char buf[4096];
  const DWORD timeout = 2000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  while (out.size() < atLeast) {
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Everything the line has for the door once its handle has said something came.
std::string readWhenSignalled(Transport& line) {
  const Waitable w{line.waitHandle()};
  EXPECT_TRUE(waitForAny({&w, 1}, 10)) << "the line's handle never said the bytes had come";
  std::string got;
  for (int b; (b = line.read()) >= 0;) got.push_back(static_cast<char>(b));
  return got;
}

// A handle of the socket that is the door's alone, as CreateProcess gives a child one:
// a copy Winsock of this process may not know as a socket (under Wine it does not).
intptr_t inheritedCopy(SOCKET s) {
  HANDLE copy = nullptr;
  EXPECT_TRUE(::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(s), ::GetCurrentProcess(), &copy, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
  return reinterpret_cast<intptr_t>(copy);
}

TEST(SocketLineWindows, ServesTheCallerFiltersTelnetAndGivesTheSocketBackBlocking) {
  LoopbackPair pair;
  {
    SocketTransport line(inheritedCopy(pair.door()), LineCoding{.telnet = true});
    ASSERT_TRUE(line.open());
    const std::string typed = "1\xFF\xFB\x01" "2\xFF\xFA\x18\x01\xFF\xF0" "3\r\n";
    pair.callerSends(typed.data(), static_cast<int>(typed.size()));
    EXPECT_SENT(readWhenSignalled(line), "123\r");
    line.send("a\xFF" "b");
    line.flush();
    EXPECT_SENT(received(pair.caller(), 4), "a\xFF\xFF" "b");
    EXPECT_FALSE(line.carrierLost());
    line.close();
  }
  // The BBS's own handle is still connected, and blocking: a read with nothing to read
  // waits (and times out) instead of failing at once.
  const DWORD timeout = 200;
  ::setsockopt(pair.door(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  char c;
  EXPECT_EQ(::recv(pair.door(), &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(::WSAGetLastError(), WSAETIMEDOUT) << "the socket was given back without blocking";
  pair.callerSends("x", 1);
  EXPECT_EQ(::recv(pair.door(), &c, 1, 0), 1);
  ::send(pair.door(), "y", 1, 0);
  EXPECT_EQ(received(pair.caller()), "y") << "the door shut the connection down";
}

TEST(SocketLineWindows, ACallerWhoHangsUpIsACarrierLoss) {
  LoopbackPair pair;
  SocketTransport line(inheritedCopy(pair.door()), LineCoding{});
  ASSERT_TRUE(line.open());
  pair.callerSends("7", 1);
  pair.closeCaller();
  EXPECT_EQ(readWhenSignalled(line), "7") << "what came before the hang-up is read first";
  EXPECT_TRUE(line.carrierLost());
  line.send("ignored");
  line.flush();
}

// A caller whose end takes nothing: the line asks the door about once a second whether
// to go on waiting, and drops the rest at once when the session is over.
TEST(SocketLineWindows, HeldOutputWaitsWhileTheDoorSaysSoAndIsDroppedWhenItIsOver) {
  LoopbackPair pair;
  const int small = 4096;
  ::setsockopt(pair.caller(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
  SocketTransport line(inheritedCopy(pair.door()), LineCoding{});
  ASSERT_TRUE(line.open());
  std::string big;
  for (int i = 0; i < 8 << 20; ++i) big.push_back(static_cast<char>('a' + i % 26));
  int asked = 0;
  line.setHeldOutputWatch([&] { return ++asked > 0; });
  line.send(big);  // returns at the first full buffer instead of waiting for ever
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(line.carrierLost()) << "held output is not a hang-up";
}

// Standard input/output on pipes, as a host that runs its doors on pipes starts them: a
// thread of the line reads the pipe and sets the event the door's wait watches.
TEST(StdioLineWindows, PipesCarryTheCallerBothWaysAndTheirEndIsAHangUp) {
  HANDLE inRead, inWrite, outRead, outWrite;
  ASSERT_TRUE(::CreatePipe(&inRead, &inWrite, nullptr, 0));
  ASSERT_TRUE(::CreatePipe(&outRead, &outWrite, nullptr, 0));
  const HANDLE oldIn = ::GetStdHandle(STD_INPUT_HANDLE), oldOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, inRead);
  ::SetStdHandle(STD_OUTPUT_HANDLE, outWrite);
  {
    StdioTransport line(LineCoding{});
    ASSERT_TRUE(line.open());
    const Waitable w{line.waitHandle()};
    ASSERT_NE(w.handle, kNoWaitHandle);
    EXPECT_FALSE(waitForAny({&w, 1}, 0.05)) << "nothing has come yet";
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(inWrite, "hi\r", 3, &n, nullptr));
    EXPECT_EQ(readWhenSignalled(line), "hi\r");
    EXPECT_FALSE(waitForAny({&w, 1}, 0.05)) << "the event is reset once everything is read";
    line.send("\xC9\xCD\xBB");
    line.flush();
    char buf[8] = {};
    ASSERT_TRUE(::ReadFile(outRead, buf, sizeof buf, &n, nullptr));
    EXPECT_SENT(std::string(buf, n), "\xC9\xCD\xBB");
    EXPECT_FALSE(line.carrierLost());
    ::CloseHandle(inWrite);  // the host has gone
    EXPECT_TRUE(waitForAny({&w, 1}, 10));
    EXPECT_TRUE(line.carrierLost());
    line.close();
  }
  ::SetStdHandle(STD_INPUT_HANDLE, oldIn);
  ::SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
  for (HANDLE h : {inRead, outRead, outWrite}) ::CloseHandle(h);
}

TEST(OpenLineWindows, AConnectionToTheHostsPortIsMadeOnLoopbackOnly) {
  ASSERT_TRUE(startWinsock());
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
  const int port = ntohs(a.sin_port);
  LineRequest request;
  request.kind = LineRequest::Kind::connect;
  request.port = port;
  {
    auto line = makeCallerLine(request);
    ASSERT_TRUE(line->open());
    const SOCKET host = ::accept(listener, nullptr, nullptr);
    ASSERT_NE(host, INVALID_SOCKET);
    line->send("door");
    line->flush();
    EXPECT_EQ(received(host, 4), "door");
    ::send(host, "k", 1, 0);
    EXPECT_EQ(readWhenSignalled(*line), "k");
    ::closesocket(host);
  }
  ::closesocket(listener);  // nobody listens there now
  auto refused = makeCallerLine(request);
  EXPECT_FALSE(refused->open());
  EXPECT_EQ(connectToLoopback(0), -1);
}

TEST(OpenLineWindows, APassedHandleIsToldApartByWhatItIs) {
  LoopbackPair pair;
  testing::TempDir dir;
  dir.write("f", "x");
  const HANDLE file = ::CreateFileW((dir.path() / "f").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  const HANDLE folder = ::CreateFileW(dir.path().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE pipeRead, pipeWrite;
  ASSERT_TRUE(::CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
  const auto number = [](auto h) { return static_cast<int>(reinterpret_cast<intptr_t>(reinterpret_cast<HANDLE>(h))); };
  const intptr_t copy = inheritedCopy(pair.door());
  EXPECT_EQ(handleKind(number(pair.door())), HandleKind::socket);
  EXPECT_EQ(handleKind(static_cast<int>(copy)), HandleKind::socket) << "a socket Winsock does not know yet";
  EXPECT_EQ(handleKind(number(file)), HandleKind::regularFile);
  EXPECT_EQ(handleKind(number(folder)), HandleKind::directory);
  EXPECT_EQ(handleKind(number(pipeRead)), HandleKind::fifo);
  EXPECT_EQ(handleKind(-1), HandleKind::closed);
  EXPECT_EQ(handleKind(0), HandleKind::closed);
  ::CloseHandle(file);
  EXPECT_EQ(handleKind(number(file)), HandleKind::closed) << "a number no longer open";
  for (HANDLE h : {folder, pipeRead, pipeWrite, reinterpret_cast<HANDLE>(copy)}) ::CloseHandle(h);
}

TEST(OpenLineWindows, PortNIsComNUnlessTheEnvironmentNamesAnother) {
  MapEnvironment env(std::map<std::string, std::string>{{"COM2", "\\\\.\\COM7"}});
  EXPECT_EQ(serialDeviceFor(1, env), "\\\\.\\COM1");
  EXPECT_EQ(serialDeviceFor(2, env), "\\\\.\\COM7");
  LineRequest request;
  request.kind = LineRequest::Kind::serialDevice;
  request.device = "\\\\.\\COM250";
  auto line = makeCallerLine(request);
  EXPECT_FALSE(line->open()) << "a port that is not there does not open";
}

// A COM port, with another as the modem's far end: tests/platform/com_pair_wine.sh gives
// this test two that Wine puts on a pair of pseudo-terminals. These have no modem lines,
// as a virtual port or an adapter without them has none: the door's port waits for bytes
// alone and never loses a carrier it cannot see.
TEST(SerialLineWindows, APortCarriesTheCallerBothWaysAndGetsItsSettingsBack) {
  const char* door = std::getenv("GRAPPLON_TEST_COM_DOOR");
  const char* farEnd = std::getenv("GRAPPLON_TEST_COM_CALLER");
  if (door == nullptr || farEnd == nullptr) GTEST_SKIP() << "tests/platform/com_pair_wine.sh runs this on two COM ports";
  const std::wstring doorPort = utf16(door);
  const auto settings = [&] {
    const HANDLE h = ::CreateFileW(doorPort.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DCB state{};
    state.DCBlength = sizeof state;
    EXPECT_TRUE(::GetCommState(h, &state));
    ::CloseHandle(h);
    return state;
  };
  const DCB before = settings();
  const HANDLE caller = ::CreateFileW(utf16(farEnd).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(caller, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS patient{};  // a read waits five seconds at most for what it asks for
  patient.ReadTotalTimeoutConstant = 5000;
  ::SetCommTimeouts(caller, &patient);
  {
    auto line = makeCallerLine([&] {
      LineRequest r;
      r.kind = LineRequest::Kind::serialDevice;
      r.device = door;
      return r;
    }());
    ASSERT_TRUE(line->open());
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(caller, "7\r", 2, &n, nullptr));
    EXPECT_EQ(readWhenSignalled(*line), "7\r");
    const std::string ready = "Ready\r\n";
    line->send(ready);
    line->flush();
    char got[16] = {};
    std::string heard;
    while (heard.size() < ready.size() &&
           ::ReadFile(caller, got, static_cast<DWORD>(ready.size() - heard.size()), &n, nullptr) && n > 0)
      heard.append(got, n);
    EXPECT_EQ(heard, ready);
    EXPECT_FALSE(line->carrierLost()) << "no carrier detect to watch on this port: never lost for it";
    line->close();
  }
  ::CloseHandle(caller);
  const DCB after = settings();
  EXPECT_EQ(after.BaudRate, before.BaudRate);
  EXPECT_EQ(after.fOutxCtsFlow, before.fOutxCtsFlow) << "the port's flow control is given back";
  EXPECT_EQ(after.fOutX, before.fOutX);
  EXPECT_EQ(after.fRtsControl, before.fRtsControl);
}

}  // namespace
}  // namespace grapplon::platform
