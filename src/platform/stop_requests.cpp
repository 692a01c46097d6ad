// Stop requests on POSIX: the handlers set a flag and write a byte to a pipe whose
// reading end a wait watches; the actions before are put back at the end.
#include "platform/stop_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace grapplon::platform {

namespace {
volatile std::sig_atomic_t gStopped = 0;  // NOLINT: the handler's flag
int gWake[2] = {-1, -1};                  // NOLINT: the handler's way to wake a wait
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
std::array<struct sigaction, 3> gOld{};  // NOLINT: put back at the end

extern "C" void onStop(int) {
  gStopped = 1;
  const int saved = errno;
  if (gWake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
  }
  errno = saved;
}
}  // namespace

StopRequests::StopRequests() {
  gStopped = 0;
  if (::pipe2(gWake, O_NONBLOCK | O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &gOld[i]);
}

StopRequests::~StopRequests() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &gOld[i], nullptr);
  for (int& fd : gWake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool StopRequests::stopped() const { return gStopped != 0; }
WaitHandle StopRequests::waitHandle() const { return gWake[0] < 0 ? kNoWaitHandle : gWake[0]; }

}  // namespace grapplon::platform
