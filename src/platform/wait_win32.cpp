// The one wait on Windows: WaitForMultipleObjects. A handle is either a kernel object
// that is signalled when it has something (an event, the console's input, a process),
// or a socket, for which the wait asks Winsock for an event of its own for as long as it
// waits: readable or closed for an input wait, closed alone for a hang-up wait. Other
// handles cannot tell a hang-up from input, so a hang-up wait leaves them out (the next
// step of the door sees the hang-up instead). The socket is left non-blocking, as the
// line reads and writes it; the line makes it blocking again when it gives it back.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/wait.h"

namespace grapplon::platform {

namespace {

bool isSocket(WaitHandle handle) {
  int type = 0;
  int size = sizeof type;
  return ::getsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}

struct SocketWatch {
  SOCKET socket;
  WSAEVENT event;
};

}  // namespace

bool waitForAny(std::span<const Waitable> waitables, double timeoutSeconds) {
  std::vector<HANDLE> handles;
  std::vector<SocketWatch> sockets;
  for (const Waitable& w : waitables) {
    if (w.handle == kNoWaitHandle || handles.size() == MAXIMUM_WAIT_OBJECTS) continue;
    if (isSocket(w.handle)) {
      const WSAEVENT event = ::WSACreateEvent();
      if (event == WSA_INVALID_EVENT) continue;
      const SOCKET s = static_cast<SOCKET>(w.handle);
      // A condition that holds already (bytes waiting, the peer gone) signals the event
      // at once.
      const long events = w.what == Waitable::For::input ? FD_READ | FD_ACCEPT | FD_CLOSE : FD_CLOSE;
      if (::WSAEventSelect(s, event, events) != 0) {
        ::WSACloseEvent(event);
        continue;
      }
      sockets.push_back({s, event});
      handles.push_back(event);
    } else if (w.what == Waitable::For::input) {
      handles.push_back(reinterpret_cast<HANDLE>(w.handle));
    }
  }
  const double ms = timeoutSeconds <= 0 ? 0 : std::ceil(timeoutSeconds * 1000.0);
  const DWORD timeout = static_cast<DWORD>(std::min(ms, static_cast<double>(INFINITE - 1)));
  bool signalled = false;
  if (handles.empty()) {
    ::Sleep(timeout);
  } else {
    const DWORD r = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    signalled = r < WAIT_OBJECT_0 + handles.size();
  }
  for (const SocketWatch& s : sockets) {
    ::WSAEventSelect(s.socket, nullptr, 0);
    ::WSACloseEvent(s.event);
  }
  return signalled;
}

}  // namespace grapplon::platform
