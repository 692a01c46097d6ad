// Making the caller's line on Windows, and telling what a handle the BBS passed is.
#include "platform/open_line.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>

#include "platform/hangup_signals.h"
#include "platform/line_transports_win32.h"

namespace grapplon::platform {

namespace {

// Widened with its sign, so -1 becomes INVALID_HANDLE_VALUE.
HANDLE asHandle(int handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// Counter ticks divided by ticks per second. Changes to the system's time do not affect it, so it
// suits deadlines; its starting point means nothing.
double steadySeconds() {
  LARGE_INTEGER count{}, frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A socket handle: one Winsock knows, or one inherited that it does not know yet but
// answers a socket's request (Wine: getsockopt fails on it, ioctlsocket works).
bool isSocket(HANDLE h) {
  // Socket calls fail until Winsock has been started, and a real socket would then be taken for
  // something else.
  if (!startWinsock()) return false;
  const SOCKET s = reinterpret_cast<SOCKET>(h);
  int type = 0;
  int size = sizeof type;
  if (::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0) return true;
  u_long waiting = 0;
  // Windows reports sockets as pipes, so the file type only narrows the choice; answering the
  // socket request settles it.
  return ::GetFileType(h) == FILE_TYPE_PIPE && ::ioctlsocket(s, FIONREAD, &waiting) == 0;
}

// Consoles and NUL are character files too, but only a communications device answers GetCommState.
bool isCommPort(HANDLE h) {
  DCB state{};
  state.DCBlength = sizeof state;
  return ::GetFileType(h) == FILE_TYPE_CHAR && ::GetCommState(h, &state);
}

}  // namespace

std::unique_ptr<Transport> makeCallerLine(const LineRequest& r) {
  switch (r.kind) {
    case LineRequest::Kind::stdio: return std::make_unique<StdioTransport>(r.coding);
    case LineRequest::Kind::socket: return std::make_unique<SocketTransport>(r.fd, r.coding);
    case LineRequest::Kind::serialDevice: return std::make_unique<SerialTransport>(r.device);
    case LineRequest::Kind::serialFd: return std::make_unique<SerialTransport>(static_cast<intptr_t>(r.fd));
    // A failed connection is not reported here: the transport is given -1 as its descriptor.
    case LineRequest::Kind::connect: return std::make_unique<SocketTransport>(connectToLoopback(r.port), r.coding);
    case LineRequest::Kind::none:
    case LineRequest::Kind::unusable: break;
  }
  return std::make_unique<NullTransport>();
}

int connectToLoopback(int port) {
  if (port < 1 || port > 65535) return -1;
  if (!startWinsock()) return -1;
  // Not inheritable, so programs started by this process do not hold the connection open after it
  // is closed here.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  // Made without blocking (the event makes the socket so) and waited for at most
  // kConnectSeconds, or until a hang-up.
  const WSAEVENT done = ::WSACreateEvent();
  // Stays false when the event cannot be made or tied to the socket, which leads to the common
  // failure exit below.
  bool connected = false;
  if (done != WSA_INVALID_EVENT && ::WSAEventSelect(s, done, FD_CONNECT) == 0) {
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      connected = true;
    } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
      const double until = steadySeconds() + kConnectSeconds;
      // Worked out from the fixed deadline each time round, so a wait that returns early does not
      // extend the total.
      for (double left = kConnectSeconds; left > 0 && !hangupSignalled(); left = until - steadySeconds()) {
        HANDLE handles[2] = {done, reinterpret_cast<HANDLE>(hangupWakeHandle())};
        // Without a hang-up handle only the first entry is waited on, since an invalid handle
        // would make the whole wait fail.
        const DWORD count = hangupWakeHandle() == kNoWaitHandle ? 1 : 2;
        // Rounded up by a millisecond: the cast alone would turn 0.4 ms into 0 and make the loop
        // spin.
        const DWORD r = ::WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(left * 1000) + 1);
        if (r == WAIT_OBJECT_0) {
          WSANETWORKEVENTS events{};
          // The event is set for a refused connection too; only an FD_CONNECT record with error
          // code 0 means it was made.
          connected = ::WSAEnumNetworkEvents(s, done, &events) == 0 && (events.lNetworkEvents & FD_CONNECT) != 0 &&
                      events.iErrorCode[FD_CONNECT_BIT] == 0;
          break;
        }
        // A hang-up or a timeout goes back to the loop's condition, which decides whether to stop.
        // Other results are failures of the wait itself.
        if (r != WAIT_OBJECT_0 + 1 && r != WAIT_TIMEOUT) break;
      }
    }
    ::WSAEventSelect(s, nullptr, 0);
  }
  if (done != WSA_INVALID_EVENT) ::WSACloseEvent(done);
  // The line is handed on as a blocking socket, as a BBS hands over its own.
  u_long blocking = 0;
  // Winsock refuses to make a socket blocking while an event is tied to it, so the WSAEventSelect
  // with no events has to come first.
  if (!connected || ::ioctlsocket(s, FIONBIO, &blocking) != 0) {
    ::closesocket(s);
    return -1;
  }
  // Windows handles fit in 32 bits, so the value survives as an int. The caller now owns the
  // socket.
  return static_cast<int>(s);
}

// The device prefix is needed from COM10 upwards, where the bare name does not open. Port 12 gives
// \\.\COM12 unless the variable COM12 holds a name; ports of 0 and below give COM1.
std::string serialDeviceFor(int port, const Environment& env) {
  if (auto named = env.get("COM" + std::to_string(port)); named && !named->empty()) return *named;
  return "\\\\.\\COM" + std::to_string(port > 0 ? port : 1);
}

bool descriptorIsOpen(int fd) {
  DWORD flags = 0;
  return fd != -1 && fd != 0 && ::GetHandleInformation(asHandle(fd), &flags);
}

std::string deviceNameOf(int fd) { return "handle " + std::to_string(fd); }

// The check for an open handle comes first: GetStdHandle returns null when there is no standard
// handle, and an `fd` of 0 would otherwise match it.
bool sharesStandardIo(int fd) {
  if (!descriptorIsOpen(fd)) return false;
  const HANDLE h = asHandle(fd);
  return h == ::GetStdHandle(STD_INPUT_HANDLE) || h == ::GetStdHandle(STD_OUTPUT_HANDLE);
}

bool tellOtherTerminal(std::string_view text, int lineFd) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails on anything but a console, so output redirected to a file or pipe is left
  // alone.
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !::GetConsoleMode(out, &mode)) return false;
  if (lineFd != -1 && asHandle(lineFd) == out) return false;
  while (!text.empty()) {
    DWORD n = 0;
    // A write that takes nothing ends the loop, which would otherwise never finish; a partial one
    // goes on with the rest.
    if (!::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

// The order decides the answer: standard handles come before all types, and sockets before
// GetFileType, which would call them pipes.
HandleKind handleKind(int fd) {
  if (!descriptorIsOpen(fd)) return HandleKind::closed;
  if (sharesStandardIo(fd)) return HandleKind::standardIo;
  const HANDLE h = asHandle(fd);
  if (isSocket(h)) return HandleKind::socket;
  if (isCommPort(h)) return HandleKind::terminal;
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return HandleKind::directory;
      // A disk file whose attributes cannot be read is reported as regular too.
      return HandleKind::regularFile;
    }
    case FILE_TYPE_PIPE: return HandleKind::fifo;
    default: return HandleKind::other;
  }
}

const char* handleKindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::closed: return "not open";
    case HandleKind::standardIo: return "the door's standard input/output";
    case HandleKind::socket: return "a socket";
    case HandleKind::terminal: return "a COM port";
    case HandleKind::regularFile: return "a regular file";
    case HandleKind::directory: return "a directory";
    case HandleKind::fifo: return "a pipe";
    case HandleKind::other: return "neither a socket nor a COM port";
  }
  return "";
}

}  // namespace grapplon::platform
