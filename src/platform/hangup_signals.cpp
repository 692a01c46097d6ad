#include "platform/hangup_signals.h"

#include <signal.h>

#include <csignal>

namespace grapplon::platform {
namespace {
volatile std::sig_atomic_t gHangup = 0;  // NOLINT: the one global, written by the handler

extern "C" void onHangupSignal(int) { gHangup = 1; }
}  // namespace

void installHangupSignals() {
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

}  // namespace grapplon::platform
