// The hang-up events of a Windows console program: Ctrl-Break, the console window
// closed, the user logging off and the system shutting down are taken as a hang-up of
// the caller's line (Ctrl-C is left to the console, as SIGINT is on Linux). Windows runs
// the handler on a thread of its own; it sets the flag that the line reports as a lost
// carrier at the next step.
#include "platform/hangup_signals.h"

#include <windows.h>

#include <atomic>

namespace grapplon::platform {
namespace {
std::atomic<bool> gHangup{false};  // NOLINT: the one global, written by the handler's thread

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: gHangup = true; return TRUE;
    default: return FALSE;
  }
}
}  // namespace

void installHangupSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool hangupSignalled() { return gHangup; }
void setHangupSignalled(bool on) { gHangup = on; }
// No door takes a node over on Windows yet.
bool takenOverSignalled() { return false; }
void setTakenOverSignalled(bool on) {
  if (on) gHangup = true;
}

// No handle wakes a wait yet: the flag is looked at when the wait ends.
WaitHandle hangupWakeHandle() { return kNoWaitHandle; }
void drainHangupWake() {}

}  // namespace grapplon::platform
