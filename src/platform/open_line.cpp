/*
 * Builds the transport for a line request and tells what an inherited descriptor is by asking the
 * system about it. A connect request goes through connectToLoopback, whose result, a descriptor or
 * -1, is handed to the same socket transport as a descriptor passed in. handleKind relies on
 * sharesStandardIo, which, like tellOtherTerminal, compares files by device and inode, so a
 * duplicate under another number is still recognised. Nothing here keeps state of its own between
 * calls.
 */
#include "platform/open_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/hangup_signals.h"
#include "platform/line_transports.h"

namespace grapplon::platform {

namespace {
// Setting the system's date does not move this clock, so a deadline worked out from it holds. Only
// differences between two readings mean anything.
double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

std::unique_ptr<Transport> makeCallerLine(const LineRequest& r) {
  switch (r.kind) {
    case LineRequest::Kind::stdio: return std::make_unique<StdioTransport>(r.coding);
    case LineRequest::Kind::socket: return std::make_unique<SocketTransport>(r.fd, r.coding);
    case LineRequest::Kind::serialDevice: return std::make_unique<SerialTransport>(r.device);
    case LineRequest::Kind::serialFd: return std::make_unique<SerialTransport>(r.fd);
    case LineRequest::Kind::connect: return std::make_unique<SocketTransport>(connectToLoopback(r.port), r.coding);
    case LineRequest::Kind::none:
    case LineRequest::Kind::unusable: break;
  }
  return std::make_unique<NullTransport>();
}

int connectToLoopback(int port) {
  // Checked before the cast to 16 bits below, which would turn 65536 into port 0.
  if (port < 1 || port > 65535) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // Made without blocking and waited for at most kConnectSeconds: a host whose listener
  // never accepts (its queue full) would otherwise hold the door in connect() for the
  // two minutes of the system's SYN retries. A hang-up ends the wait too.
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  if (!connected && errno == EINPROGRESS) {
    const double until = monotonicSeconds() + kConnectSeconds;
    // The time left is worked out from the fixed deadline, so interruptions do not lengthen the
    // wait: one after 2 seconds leaves 3.
    for (double left = kConnectSeconds; left > 0 && !hangupSignalled(); left = until - monotonicSeconds()) {
      pollfd p[2] = {{fd, POLLOUT, 0}, {static_cast<int>(hangupWakeHandle()), POLLIN, 0}};
      // The cast drops the fraction, so 0.4 ms left would poll with a timeout of 0 and spin; the
      // added millisecond prevents that.
      const int ready = ::poll(p, 2, static_cast<int>(left * 1000) + 1);
      // An interrupted poll goes round again, where the loop's condition looks for a hang-up.
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && p[0].revents != 0) {
        // A refused connection wakes the poll as well, so the socket's pending error decides
        // whether it was made.
        int error = 0;
        socklen_t size = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        break;
      }
    }
  }
  // The line is read and written as a blocking descriptor, as a handed-over socket is.
  if (!connected || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// An empty variable counts as unset. Port 3 gives the value of COM3, or else /dev/ttyS2; ports of
// 0 and below give /dev/ttyS0.
std::string serialDeviceFor(int port, const Environment& env) {
  if (auto named = env.get("COM" + std::to_string(port)); named && !named->empty()) return *named;
  return "/dev/ttyS" + std::to_string(port > 0 ? port - 1 : 0);
}

bool descriptorIsOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

namespace {
// An inode number is unique only within its device, so both must match. A descriptor that cannot
// be examined matches nothing.
bool sameFile(const struct stat& a, int fd) {
  struct stat b {};
  return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

std::string deviceNameOf(int fd) {
  char name[256];
  if (fd >= 0 && ::ttyname_r(fd, name, sizeof name) == 0) return name;
  return "descriptor " + std::to_string(fd);
}

bool tellOtherTerminal(std::string_view text, int lineFd) {
  if (!::isatty(STDOUT_FILENO)) return false;
  struct stat out {};
  // A negative `lineFd` means there is no line to compare with, and the terminal is then written
  // to.
  if (::fstat(STDOUT_FILENO, &out) != 0 || (lineFd >= 0 && sameFile(out, lineFd))) return false;
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool sharesStandardIo(int fd) {
  if (fd == STDIN_FILENO || fd == STDOUT_FILENO) return descriptorIsOpen(fd);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  return sameFile(st, STDIN_FILENO) || sameFile(st, STDOUT_FILENO);
}

HandleKind handleKind(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return HandleKind::closed;
  // Comes before the type tests: a socket that is also standard input is reported as standardIo.
  if (sharesStandardIo(fd)) return HandleKind::standardIo;
  if (S_ISSOCK(st.st_mode)) return HandleKind::socket;
  // A character device that is no terminal, such as /dev/null, ends up as `other`.
  if (S_ISCHR(st.st_mode) && ::isatty(fd)) return HandleKind::terminal;
  if (S_ISREG(st.st_mode)) return HandleKind::regularFile;
  if (S_ISDIR(st.st_mode)) return HandleKind::directory;
  if (S_ISFIFO(st.st_mode)) return HandleKind::fifo;
  return HandleKind::other;
}

const char* handleKindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::closed: return "not open";
    case HandleKind::standardIo: return "the door's standard input/output";
    case HandleKind::socket: return "a socket";
    case HandleKind::terminal: return "a terminal";
    case HandleKind::regularFile: return "a regular file";
    case HandleKind::directory: return "a directory";
    case HandleKind::fifo: return "a pipe or FIFO";
    case HandleKind::other: return "neither a socket nor a terminal";
  }
  return "";
}

}  // namespace grapplon::platform
