#include "platform/clock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/hangup_signals.h"

namespace grapplon::platform {

CivilTime SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  CivilTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.fraction = ts.tv_nsec / 1e9;
  return t;
}

double SystemClock::steady() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void SystemClock::delay(double seconds) {
  if (seconds <= 0) return;
  const double until = steady() + seconds;
  for (double left = seconds; left > 0; left = until - steady()) {
    // A hang-up ends the wait: the door has nothing left to time for a caller who has
    // gone, and its next step takes the hang-up and ends the session at once.
    if (hangupSignalled()) return;
    timespec req{};
    req.tv_sec = static_cast<time_t>(left);
    req.tv_nsec = static_cast<long>((left - req.tv_sec) * 1e9);
    nanosleep(&req, nullptr);  // an interrupted sleep goes round again
  }
}

void SystemClock::delayWatching(double seconds, int lineFd) {
  if (lineFd < 0) {
    delay(seconds);
    return;
  }
  const double until = steady() + seconds;
  for (double left = seconds; left > 0; left = until - steady()) {
    if (hangupSignalled()) return;
    // Only the hang-up events are asked for, so bytes the caller types ahead do not
    // wake the wait (they stay for the next answer).
    pollfd p{lineFd, POLLRDHUP, 0};
    const int ms = static_cast<int>(left * 1000.0 + 0.999);
    if (::poll(&p, 1, ms) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return;
  }
}

void SystemClock::waitForInput(std::span<const int> fds, double timeoutSeconds) {
  std::vector<pollfd> set;
  for (int fd : fds)
    if (fd >= 0) set.push_back(pollfd{fd, POLLIN, 0});
  int ms = timeoutSeconds <= 0 ? 0 : static_cast<int>(timeoutSeconds * 1000.0 + 0.999);
  // EINTR (a signal such as SIGHUP) simply ends the wait early; the loop then looks again.
  poll(set.data(), set.size(), ms);
}

}  // namespace grapplon::platform
