#include "platform/hangup_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/node_lock.h"

namespace grapplon::platform {
namespace {
volatile std::sig_atomic_t gHangup = 0;     // NOLINT: the flags, written by the handlers
volatile std::sig_atomic_t gTakenOver = 0;  // NOLINT
// The wake-up pipe: set once by installHangupSignals, before the handler can run.
int gWake[2] = {-1, -1};  // NOLINT: the handler's only way to wake a blocked wait

extern "C" void onHangupSignal(int) {
  gHangup = 1;
  const int saved = errno;
  if (gWake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);  // a full pipe already wakes
  }
  errno = saved;
}

extern "C" void onTakeOverSignal(int signal) {
  gTakenOver = 1;
  onHangupSignal(signal);
}
}  // namespace

void installHangupSignals() {
  if (gWake[0] < 0 && ::pipe2(gWake, O_NONBLOCK | O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction sa{};
  sa.sa_handler = onHangupSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll wakes at once
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = onTakeOverSignal;
  sigaction(takeOverSignal(), &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool hangupSignalled() { return gHangup != 0; }
bool takenOverSignalled() { return gTakenOver != 0; }
void setHangupSignalled(bool on) { gHangup = on ? 1 : 0; }
void setTakenOverSignalled(bool on) {
  gTakenOver = on ? 1 : 0;
  if (on) gHangup = 1;
}

WaitHandle hangupWakeHandle() { return gWake[0] < 0 ? kNoWaitHandle : gWake[0]; }

void drainHangupWake() {
  if (gWake[0] < 0) return;
  char buf[64];
  while (::read(gWake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace grapplon::platform
