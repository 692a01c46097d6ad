#include "platform/hangup_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace grapplon::platform {
namespace {
volatile std::sig_atomic_t gHangup = 0;  // NOLINT: the one global, written by the handler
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
}  // namespace

void installHangupSignals() {
  if (gWake[0] < 0 && ::pipe2(gWake, O_NONBLOCK | O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction sa{};
  sa.sa_handler = onHangupSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll wakes at once
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool hangupSignalled() { return gHangup != 0; }
void setHangupSignalled(bool on) { gHangup = on ? 1 : 0; }

int hangupWakeFd() { return gWake[0]; }

void drainHangupWake() {
  if (gWake[0] < 0) return;
  char buf[64];
  while (::read(gWake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace grapplon::platform
