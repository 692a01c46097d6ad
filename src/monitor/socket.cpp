/*
 * Sets up, finds and removes the socket file through which a monitor reaches a door, and tells
 * which user is at the other end of a connection. Listening tries to bind first and looks at the
 * file only when the address is taken: a probing connect then decides whether the old socket may
 * be unlinked and the bind tried once more. The device and inode noted after a successful listen
 * are what the later removal checks.
 */
#include "monitor/socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace grapplon::monitor {

namespace {

constexpr int kBacklog = 4;

bool addressOf(const std::filesystem::path& path, sockaddr_un& a) {
  const std::string& s = path.native();
  // A path as long as sun_path is refused too, since a byte must remain for the closing zero that
  // the memset provides.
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
  // The caller tells a taken address from other failures by errno, so bind's own value is kept
  // across the umask call.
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
  // Only a refusal or a vanished file proves that nobody listens; after any other error, such as
  // EACCES, the file counts as in use and is not unlinked.
  return r == 0 || (err != ECONNREFUSED && err != ENOENT);
}

}  // namespace

std::filesystem::path monitorSocketPath(const std::filesystem::path& gameDir, int node) {
  return gameDir / ("node" + std::to_string(node) + ".sock");
}

std::optional<ListeningSocket> listenOnMonitorSocket(const std::filesystem::path& path, std::string& why) {
  sockaddr_un a{};
  if (!addressOf(path, a)) {
    why = "the socket path is too long: " + path.string();
    return std::nullopt;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  int r = bindPrivately(fd, a);
  if (r != 0 && errno == EADDRINUSE) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link is left alone even when it leads to a
    // socket.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      why = path.string() + " exists and is not a socket";
    } else if (answered(a)) {
      why = path.string() + " is in use by a running door";
    } else if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
      r = bindPrivately(fd, a);  // a killed door's socket, replaced
    }
    // A reason already given above is kept; otherwise errno is from the failed unlink or second
    // bind.
    if (r != 0 && why.empty()) why = std::string("bind: ") + std::strerror(errno);
  } else if (r != 0) {
    why = std::string("bind: ") + std::strerror(errno);
  }
  if (r == 0 && ::listen(fd, kBacklog) != 0) {
    // The text is made before unlink, which could change errno.
    why = std::string("listen: ") + std::strerror(errno);
    ::unlink(path.c_str());
    r = -1;
  }
  if (r != 0) {
    ::close(fd);
    return std::nullopt;
  }
  ListeningSocket s;
  s.fd = fd;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    s.device = st.st_dev;
    s.inode = st.st_ino;
  }
  return s;
}

void removeMonitorSocket(const std::filesystem::path& path, const ListeningSocket& socket) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  // Another door may have put its own socket at this path since; a different device or inode then
  // keeps that file in place.
  if (st.st_dev == socket.device && st.st_ino == socket.inode) ::unlink(path.c_str());
}

int connectMonitorSocket(const std::filesystem::path& path) {
  sockaddr_un a{};
  if (!addressOf(path, a)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (errno == EINTR) continue;
    if (errno == EISCONN) break;  // an interrupted connect that went through meanwhile
    // close may change errno, and the caller is to see why connect failed.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::optional<uid_t> peerUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

// When the user cannot be found out the answer is false, so an unknown peer is refused.
bool peerIsOwnUserOrRoot(int fd) {
  const auto uid = peerUser(fd);
  return uid && (*uid == ::geteuid() || *uid == 0);
}

}  // namespace grapplon::monitor
