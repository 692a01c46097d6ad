// A node's channel on POSIX: a UNIX-domain socket in the game directory, made 0600 under
// a umask of its own, its peers known by SO_PEERCRED; the door's connections and the
// listening socket in one epoll set, whose descriptor is the door's one handle for them.
// Descriptors are close-on-exec.
#include "platform/local_channel.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace grapplon::platform {

namespace {

namespace fs = std::filesystem;

constexpr int kBacklog = 4;
constexpr std::string_view kPrefix = "node", kSuffix = ".sock";

bool addressOf(const fs::path& path, sockaddr_un& a) {
  const std::string& s = path.native();
  if (s.empty() || s.size() >= sizeof a.sun_path) return false;
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, s.data(), s.size());
  return true;
}

// Binds under a umask that leaves the new socket file to the door's user alone.
int bindPrivately(int fd, const sockaddr_un& a) {
  const mode_t old = ::umask(0177);  // the socket file is made 0600
  const int r = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  const int err = errno;
  ::umask(old);
  errno = err;
  return r;
}

// True when a door is listening on the socket file at `a`.
bool answered(const sockaddr_un& a) {
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;  // cannot tell: leave the file alone
  const int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  const int err = errno;
  ::close(probe);
  return r == 0 || (err != ECONNREFUSED && err != ENOENT);
}

// Whom the other end of a connected socket runs as (SO_PEERCRED).
std::optional<uid_t> peerUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

// The user whose doors root's monitor trusts in `dir`: the directory's owner.
std::optional<uid_t> ownerOf(const fs::path& dir) {
  struct stat st {};
  if (::stat((dir.empty() ? fs::path(".") : dir).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

class SocketConnection final : public LocalConnection {
 public:
  // `epoll`: the listener's set it is watched in (-1: none, the monitor's side).
  SocketConnection(int fd, int epoll) : fd_(fd), epoll_(epoll) {
    if (epoll_ >= 0) watch(EPOLL_CTL_ADD, EPOLLIN);
  }
  ~SocketConnection() override {
    if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
    ::close(fd_);
  }

  Got receive(std::string& into, size_t most) override {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, most), MSG_DONTWAIT);
      if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
        return Got::bytes;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Got::nothing;
      return Got::closed;  // hung up
    }
  }

  bool sendSome(std::string& out) override {
    const bool held = !out.empty();
    bool alive = true;
    while (!out.empty()) {
      const ssize_t n = ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        out.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      alive = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      break;
    }
    // Room in the socket wakes the door only while output is waiting for it.
    if (alive && epoll_ >= 0 && (held || !out.empty()) && waitingForRoom_ != !out.empty()) {
      waitingForRoom_ = !out.empty();
      watch(EPOLL_CTL_MOD, EPOLLIN | (waitingForRoom_ ? static_cast<uint32_t>(EPOLLOUT) : 0u));
    }
    return alive;
  }

  bool sendAll(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  WaitHandle waitHandle() const override { return fd_; }
  int fd() const { return fd_; }

 private:
  void watch(int op, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd_;
    ::epoll_ctl(epoll_, op, fd_, &e);
  }

  int fd_;
  int epoll_;
  bool waitingForRoom_ = false;
};

class SocketListener final : public LocalListener {
 public:
  SocketListener(fs::path path, int fd, int epoll, dev_t device, ino_t inode)
      : path_(std::move(path)), fd_(fd), epoll_(epoll), device_(device), inode_(inode) {
    pause(false);
  }

  ~SocketListener() override {
    // Removes the socket file when it is still the one bound.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_)
      ::unlink(path_.c_str());
    ::close(fd_);
    ::close(epoll_);
  }

  std::unique_ptr<LocalConnection> accept() override {
    if (paused_) return nullptr;  // out of descriptors: until one of ours is closed
    for (;;) {
      const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors, or worse: the waiting connection would wake the door again
        // and again, so none is taken until one of ours is closed.
        if (errno != EAGAIN && errno != EWOULDBLOCK) pause(true);
        return nullptr;
      }
      // Only the door's own user and root may watch or ask.
      const auto uid = peerUser(fd);
      if (!uid || (*uid != ::geteuid() && *uid != 0)) {
        ::close(fd);
        continue;
      }
      return std::make_unique<Counted>(fd, epoll_, *this);
    }
  }

  WaitHandle waitHandle() const override { return epoll_; }

  // One look empties the ready list of what is no longer ready; what still is stays on it
  // and signals the handle again. The list holds the listener, the watcher and a few
  // undecided connections at most, and a look is never repeated: entries still ready
  // would come back every time.
  void rearm() override {
    epoll_event events[32];
    ::epoll_wait(epoll_, events, 32, 0);
  }

 private:
  // A connection that tells the listener when it is closed: a descriptor is free again,
  // so a paused listener takes connections again.
  class Counted final : public LocalConnection {
   public:
    Counted(int fd, int epoll, SocketListener& listener) : listener_(listener) { inner_.emplace(fd, epoll); }
    ~Counted() override {
      inner_.reset();
      listener_.pause(false);
    }
    Got receive(std::string& into, size_t most) override { return inner_->receive(into, most); }
    bool sendSome(std::string& out) override { return inner_->sendSome(out); }
    bool sendAll(std::string_view bytes) override { return inner_->sendAll(bytes); }
    WaitHandle waitHandle() const override { return inner_->waitHandle(); }

   private:
    std::optional<SocketConnection> inner_;
    SocketListener& listener_;
  };

  void pause(bool on) {
    if (on == paused_) return;
    paused_ = on;
    if (on) {
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
    } else {
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = fd_;
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &e);
    }
  }

  fs::path path_;
  int fd_;
  int epoll_;
  dev_t device_;
  ino_t inode_;
  bool paused_ = true;
};

}  // namespace

fs::path localChannelPath(const fs::path& gameDir, int node) {
  return gameDir / ("node" + std::to_string(node) + ".sock");
}

std::optional<int> nodeOfLocalChannel(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  return nodeNumberOf(std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
}

std::vector<NodeChannel> localChannelsIn(const fs::path& gameDir) {
  std::vector<NodeChannel> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(gameDir, ec)) {
    const auto node = nodeOfLocalChannel(entry.path());
    if (node && entry.is_socket(ec)) found.push_back({*node, entry.path()});
  }
  return found;
}

std::unique_ptr<LocalListener> LocalListener::listen(const fs::path& path, std::string& why) {
  sockaddr_un a{};
  if (!addressOf(path, a)) {
    why = "the socket path is too long: " + path.string();
    return nullptr;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  int r = bindPrivately(fd, a);
  if (r != 0 && errno == EADDRINUSE) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      why = path.string() + " exists and is not a socket";
    } else if (answered(a)) {
      why = path.string() + " is in use by a running door";
    } else if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
      r = bindPrivately(fd, a);  // a killed door's socket, replaced
    }
    if (r != 0 && why.empty()) why = std::string("bind: ") + std::strerror(errno);
  } else if (r != 0) {
    why = std::string("bind: ") + std::strerror(errno);
  }
  if (r == 0 && ::listen(fd, kBacklog) != 0) {
    why = std::string("listen: ") + std::strerror(errno);
    ::unlink(path.c_str());
    r = -1;
  }
  const int epoll = r == 0 ? ::epoll_create1(EPOLL_CLOEXEC) : -1;
  if (r == 0 && epoll < 0) {
    why = std::string("epoll: ") + std::strerror(errno);
    ::unlink(path.c_str());
    r = -1;
  }
  if (r != 0) {
    ::close(fd);
    return nullptr;
  }
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return std::make_unique<SocketListener>(path, fd, epoll, st.st_dev, st.st_ino);
}

LocalConnectResult connectLocalChannel(const fs::path& path, const fs::path&) {
  LocalConnectResult result;
  sockaddr_un a{};
  if (!addressOf(path, a)) {
    result.failure = LocalConnectResult::Failure::other;
    result.why = std::strerror(ENAMETOOLONG);
    return result;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.failure = LocalConnectResult::Failure::other;
    result.why = std::strerror(errno);
    return result;
  }
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (errno == EINTR) continue;
    if (errno == EISCONN) break;  // an interrupted connect that went through meanwhile
    const int err = errno;
    ::close(fd);
    result.failure = err == ENOENT || err == ECONNREFUSED ? LocalConnectResult::Failure::notRunning
                                                          : LocalConnectResult::Failure::other;
    result.why = std::strerror(err);
    return result;
  }
  // The sysop's keys (and his chat) go only to a door of his own user or root's. Root's
  // monitor also trusts the doors of the game directory's owner (the BBS's user), and no
  // other user's: in a directory others may write to, anybody could have put a socket
  // under a node's name.
  const auto peer = peerUser(fd);
  bool trusted = peer && (*peer == ::geteuid() || *peer == 0);
  if (!trusted && peer && ::geteuid() == 0) trusted = *peer == ownerOf(path.parent_path());
  if (!trusted) {
    ::close(fd);
    result.failure = LocalConnectResult::Failure::untrusted;
    return result;
  }
  result.connection = std::make_unique<SocketConnection>(fd, -1);
  return result;
}

}  // namespace grapplon::platform
