// Stop requests on Windows: a console control handler (it runs on a thread of its own)
// sets a flag and an event a wait watches.
#include "platform/stop_requests.h"

#include <windows.h>

#include <atomic>

namespace grapplon::platform {

namespace {
std::atomic<bool> gStopped{false};  // NOLINT: the handler's flag
HANDLE gWake = nullptr;             // NOLINT: manual reset, the handler's way to wake a wait

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      gStopped = true;
      if (gWake != nullptr) SetEvent(gWake);
      return TRUE;
    default: return FALSE;
  }
}
}  // namespace

StopRequests::StopRequests() {
  gStopped = false;
  gWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  if (gWake != nullptr) CloseHandle(gWake);
  gWake = nullptr;
}

bool StopRequests::stopped() const { return gStopped; }
WaitHandle StopRequests::waitHandle() const { return gWake == nullptr ? kNoWaitHandle : reinterpret_cast<WaitHandle>(gWake); }

}  // namespace grapplon::platform
