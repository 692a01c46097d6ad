#include "monitor/front_end.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace grapplon::monitor {

namespace {

constexpr size_t kReadChunk = 512;
constexpr int kMaxReadsPerService = 16;  // a flood of keys is taken in slices

// Sends what the socket takes without waiting; false when the peer is gone.
bool sendSome(int fd, std::string& out) {
  while (!out.empty()) {
    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

}  // namespace

std::unique_ptr<MonitorFrontEnd> MonitorFrontEnd::listen(const std::filesystem::path& socketPath,
                                                         MonitorStatusProvider status, std::string& why) {
  auto listening = listenOnMonitorSocket(socketPath, why);
  if (!listening) return nullptr;
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) {
    why = std::string("epoll: ") + std::strerror(errno);
    removeMonitorSocket(socketPath, *listening);
    ::close(listening->fd);
    return nullptr;
  }
  return std::unique_ptr<MonitorFrontEnd>(
      new MonitorFrontEnd(socketPath, *listening, epoll, std::move(status)));
}

MonitorFrontEnd::MonitorFrontEnd(std::filesystem::path path, ListeningSocket listening, int epoll,
                                 MonitorStatusProvider status)
    : path_(std::move(path)), listening_(listening), epoll_(epoll), status_(std::move(status)) {
  watchFd(listening_.fd, EPOLLIN);
}

MonitorFrontEnd::~MonitorFrontEnd() {
  if (watched()) {
    // The session's last screen (a farewell, an error) and the end, as far as the
    // socket takes them now; a monitor too far behind simply sees the connection close.
    if (screen_ != nullptr) sendFrameIfDue(*screen_);
    if (watched()) {
      queue(monitor::encodeEnded());
      flush();
    }
    if (watched()) ::close(watcher_.fd);
  }
  for (int fd : undecided_) ::close(fd);
  removeMonitorSocket(path_, listening_);
  ::close(listening_.fd);
  ::close(epoll_);
}

void MonitorFrontEnd::present(const platform::TextScreen& screen) {
  screen_ = &screen;
  service();
  sendFrameIfDue(screen);
}

void MonitorFrontEnd::collectKeys(std::deque<platform::Key>& keys) {
  service();
  if (screen_ != nullptr) sendFrameIfDue(*screen_);
  while (!keys_.empty()) {
    keys.push_back(keys_.front());
    keys_.pop_front();
  }
}

// Everything the descriptors have ready is dealt with here, so that the door's next
// poll on the epoll set blocks until something new happens.
void MonitorFrontEnd::service() {
  epoll_event events[8];
  while (::epoll_wait(epoll_, events, 8, 0) == 8) {
  }  // the ready list is emptied; what is still ready is found again below
  if (!listeningPaused_) acceptAll();
  for (int fd : std::vector<int>(undecided_)) decide(fd);
  readKeys();
  flush();
}

void MonitorFrontEnd::acceptAll() {
  for (;;) {
    const int fd = ::accept4(listening_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors, or worse: the waiting connection would wake the door again
      // and again, so none is taken until one of ours is closed.
      if (errno != EAGAIN && errno != EWOULDBLOCK) pauseListening(true);
      return;
    }
    if (!peerIsOwnUserOrRoot(fd)) {  // only the door's own user and root may watch or ask
      ::close(fd);
      continue;
    }
    if (undecided_.size() >= kMaxUndecided) {
      forget(undecided_.front());
      undecided_.erase(undecided_.begin());
    }
    undecided_.push_back(fd);
    watchFd(fd, EPOLLIN);
  }
}

// A new connection's first byte says what it wants.
void MonitorFrontEnd::decide(int fd) {
  char what = 0;
  const ssize_t n = ::recv(fd, &what, 1, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  std::erase(undecided_, fd);
  if (n == 1 && what == monitor::kWatch && !watched()) {
    watcher_ = Watcher{};
    watcher_.fd = fd;
    watcher_.wantsFrame = true;
    if (screen_ != nullptr) watcher_.bellsSeen = screen_->bells();
    return;
  }
  std::string reply;
  if (n == 1 && what == monitor::kWatch)
    reply = monitor::encodeNotice("Node " + nodeText() + " is already being watched.");
  if (n == 1 && what == monitor::kList && status_) reply = monitor::encodeStatus(status_());
  sendSome(fd, reply);  // a few bytes into an empty socket buffer
  forget(fd);
}

void MonitorFrontEnd::readKeys() {
  if (!watched()) return;
  std::vector<std::string> keys;
  for (int i = 0; i < kMaxReadsPerService; ++i) {
    char buf[kReadChunk];
    const ssize_t n = ::recv(watcher_.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      watcher_.keys.feed(std::string_view(buf, static_cast<size_t>(n)), keys);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) dropWatcher();  // hung up
    break;
  }
  // A key text of no key of the PC's (an unknown scan code) is dropped here.
  for (const auto& k : keys)
    if (const platform::Key key = platform::keyOfText(k); key != platform::Key::none) keys_.push_back(key);
}

void MonitorFrontEnd::sendFrameIfDue(const platform::TextScreen& screen) {
  if (!watched()) return;
  if (!watcher_.wantsFrame && screen.version() == watcher_.shownVersion) return;
  const uint64_t bells = screen.bells() - std::min(screen.bells(), watcher_.bellsSeen);
  watcher_.wantsFrame = false;
  watcher_.shownVersion = screen.version();
  watcher_.bellsSeen = screen.bells();
  queue(monitor::encodeFrame(screen, bells));
  flush();
}

void MonitorFrontEnd::queue(std::string bytes) {
  if (!watched()) return;
  if (watcher_.out.size() + bytes.size() > kMaxBacklog) {
    dropWatcher();  // it stopped reading long ago
    return;
  }
  watcher_.out += bytes;
}

void MonitorFrontEnd::flush() {
  if (!watched()) return;
  const bool waiting = !watcher_.out.empty();
  if (!sendSome(watcher_.fd, watcher_.out)) {
    dropWatcher();
    return;
  }
  // Room in the socket wakes the door only while output is waiting for it.
  if (waiting || !watcher_.out.empty()) {
    epoll_event e{};
    e.events = EPOLLIN | (watcher_.out.empty() ? 0u : static_cast<uint32_t>(EPOLLOUT));
    e.data.fd = watcher_.fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, watcher_.fd, &e);
  }
}

void MonitorFrontEnd::dropWatcher() {
  if (!watched()) return;
  forget(watcher_.fd);
  watcher_ = Watcher{};
}

void MonitorFrontEnd::watchFd(int fd, uint32_t events) {
  epoll_event e{};
  e.events = events;
  e.data.fd = fd;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
}

void MonitorFrontEnd::forget(int fd) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  pauseListening(false);
}

void MonitorFrontEnd::pauseListening(bool pause) {
  if (pause == listeningPaused_) return;
  listeningPaused_ = pause;
  if (pause)
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_.fd, nullptr);
  else
    watchFd(listening_.fd, EPOLLIN);
}

std::string MonitorFrontEnd::nodeText() const {
  return status_ ? std::to_string(status_().node) : std::string("?");
}

std::unique_ptr<platform::ConsoleFrontEnd> makeMonitorFrontEnd(const std::filesystem::path& gameDir, int node,
                                                     MonitorStatusProvider status) {
  std::string why;
  return MonitorFrontEnd::listen(monitorSocketPath(gameDir, node), std::move(status), why);
}

}  // namespace grapplon::monitor
