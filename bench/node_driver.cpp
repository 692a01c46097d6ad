#include "node_driver.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>

namespace grapplon::bench {

namespace {

// The caller reads what its door has sent so far and answers, or hangs up.
void handToCaller(Node& n) {
  n.door->takeAvailable();
  if (n.hungUpAt >= 0) return;
  const std::string typed = n.caller->next(n.door->received());
  if (!typed.empty()) n.door->send(typed);
  if (n.caller->hangUpNow()) {
    n.hungUpAt = steadyNow();
    n.door->hangUp();
  }
}

}  // namespace

void runAll(std::vector<Node>& nodes, double limit) {
  const double deadline = steadyNow() + limit;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> owner;
    double wake = deadline;
    size_t running = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      Node& n = nodes[i];
      if (n.exit) continue;
      ++running;
      fds.push_back({n.door->pidfd(), POLLIN, 0});
      owner.push_back(i);
      if (!n.door->lineClosed()) {
        fds.push_back({n.door->terminal(), POLLIN, 0});
        owner.push_back(i);
      }
      if (n.killAt > 0) wake = std::min(wake, n.killAt);
    }
    if (running == 0) return;
    const double now = steadyNow();
    if (now >= deadline) {
      for (Node& n : nodes)
        if (!n.exit) n.door->kill(SIGKILL);
      return;
    }
    ::poll(fds.data(), fds.size(), static_cast<int>(std::max(0.0, wake - now) * 1000) + 1);
    // What each node has ready, then each node served once: its line first, so that the
    // bytes a door wrote just before it ended reach the caller before the end is taken.
    std::vector<char> lineReady(nodes.size(), 0), ended(nodes.size(), 0);
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      const size_t i = owner[k];
      (fds[k].fd == nodes[i].door->pidfd() ? ended : lineReady)[i] = 1;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      Node& n = nodes[i];
      if (n.exit || (!lineReady[i] && !ended[i])) continue;
      handToCaller(n);
      if (ended[i]) {
        n.exit = n.door->poll();
        if (n.exit) n.exitedAt = steadyNow();
      }
    }
    for (Node& n : nodes) {
      if (!n.exit && n.killAt > 0 && steadyNow() >= n.killAt) {
        n.door->kill(SIGKILL);
        n.killAt = -1;
      }
    }
  }
}

}  // namespace grapplon::bench
