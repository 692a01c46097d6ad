// The hang-up events of a Windows console program: Ctrl-Break, the console window
// closed, the user logging off and the system shutting down are taken as a hang-up of
// the caller's line (Ctrl-C is left to the console, as SIGINT is on Linux). Windows runs
// the handler on a thread of its own; it sets the flag that the line reports as a lost
// carrier at the next step, and the wake-up event that ends a wait begun just before.
// The take-over event (take_over_win32.h: a new door on this node) is a hang-up as
// well, and says besides that the node, and its drop file, are another door's now.
#include "platform/hangup_signals.h"

#include <windows.h>

#include <atomic>

#include "platform/take_over_win32.h"

namespace grapplon::platform {
namespace {
// The flags and events, written by the handler's and the thread pool's threads; made
// once, by installHangupSignals.
std::atomic<bool> gHangup{false};     // NOLINT
std::atomic<bool> gTakenOver{false};  // NOLINT
HANDLE gWake = nullptr;               // NOLINT: manual reset, set by every hang-up
HANDLE gTakeOver = nullptr;           // NOLINT: set by the door that takes the node over
HANDLE gTakeOverWait = nullptr;       // NOLINT

void hangUp() {
  gHangup = true;
  if (gWake != nullptr) SetEvent(gWake);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: hangUp(); return TRUE;
    default: return FALSE;
  }
}

VOID CALLBACK onTakeOver(PVOID, BOOLEAN) {
  gTakenOver = true;
  hangUp();
}
}  // namespace

void installHangupSignals() {
  if (gWake == nullptr) gWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (gTakeOver == nullptr) {
    gTakeOver = CreateEventW(nullptr, TRUE, FALSE, takeOverEventName(GetCurrentProcessId()).c_str());
    if (gTakeOver != nullptr &&
        !RegisterWaitForSingleObject(&gTakeOverWait, gTakeOver, onTakeOver, nullptr, INFINITE, WT_EXECUTEONLYONCE))
      gTakeOverWait = nullptr;
  }
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool hangupSignalled() { return gHangup; }
bool takenOverSignalled() { return gTakenOver; }
void setHangupSignalled(bool on) {
  gHangup = on;
  if (on && gWake != nullptr) SetEvent(gWake);
}
void setTakenOverSignalled(bool on) {
  gTakenOver = on;
  if (on) hangUp();
}

WaitHandle hangupWakeHandle() { return gWake == nullptr ? kNoWaitHandle : reinterpret_cast<WaitHandle>(gWake); }

void drainHangupWake() {
  if (gWake != nullptr) ResetEvent(gWake);
}

}  // namespace grapplon::platform
