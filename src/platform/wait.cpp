// The one wait on Linux: poll.
#include "platform/wait.h"

#include <poll.h>

#include <vector>

namespace grapplon::platform {

bool waitForAny(std::span<const Waitable> waitables, double timeoutSeconds) {
  std::vector<pollfd> set;
  set.reserve(waitables.size());
  for (const Waitable& w : waitables) {
    if (w.handle == kNoWaitHandle) continue;
    // Only the hang-up events are asked for a hang-up wait (POLLHUP and POLLERR come
    // unasked), so bytes that arrive do not end it.
    const short events = w.what == Waitable::For::input ? POLLIN : POLLRDHUP;
    set.push_back(pollfd{static_cast<int>(w.handle), events, 0});
  }
  const int ms = timeoutSeconds <= 0 ? 0 : static_cast<int>(timeoutSeconds * 1000.0 + 0.999);
  // EINTR (a signal such as SIGHUP) simply ends the wait early.
  return ::poll(set.data(), set.size(), ms) > 0;
}

}  // namespace grapplon::platform
