#include "platform/node_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

namespace grapplon::platform {

namespace {

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int pidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

struct flock wholeFile(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

// The process that holds the lock on `fd`'s file now; 0 when nobody does.
pid_t holderOf(int fd) {
  struct flock l = wholeFile(F_WRLCK);
  if (::fcntl(fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK) return 0;
  return l.l_pid;
}

// What the holder wrote on the file's second line: what it is on the node for.
std::string holdersWhat(int fd) {
  char buf[4096];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t first = text.find('\n');
  if (first == std::string::npos) return {};
  const size_t second = text.find('\n', first + 1);
  return second == std::string::npos ? std::string() : text.substr(first + 1, second - first - 1);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

}  // namespace

std::filesystem::path nodeLockPath(const std::filesystem::path& gameDir, int node) {
  return gameDir / ("node" + std::to_string(node) + ".lock");
}

int takeOverSignal() { return SIGUSR1; }

NodeLock::Taken NodeLock::take(const std::filesystem::path& path, const std::string& what, Clock& clock,
                               double waitSeconds) {
  Taken taken;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    taken.problem = "cannot open " + path.string() + ": " + std::strerror(errno);
    return taken;
  }
  const double until = clock.steady() + waitSeconds;
  int pidfd = -1;
  pid_t told = 0;  // the holder sent the signal, whose pidfd is open
  int unseen = 0;
  for (;;) {
    struct flock l = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &l) == 0) {
      // The holder's number, for the sysop who looks, and what it holds the node for.
      const std::string holder = std::to_string(::getpid()) + "\n" + what + "\n";
      if (::ftruncate(fd, 0) == 0) [[maybe_unused]] const ssize_t n = ::pwrite(fd, holder.data(), holder.size(), 0);
      taken.lock.reset(new NodeLock(fd));
      taken.previousHolder = told;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EAGAIN) {
      taken.problem = "cannot lock " + path.string() + ": " + std::strerror(errno);
      break;
    }
    const pid_t holder = holderOf(fd);
    if (holder <= 0) {
      // Let go between the two calls, once; again and again, a holder this process
      // cannot see (in another PID namespace).
      if (++unseen < 3) continue;
      taken.problem = path.string() + " is held by a process this door cannot see";
      break;
    }
    if (holder == told) {
      if (readable(pidfd)) {
        // Its process is gone and still the lock says it holds it: nothing to wait for.
        taken.problem = path.string() + " is still held by process " + std::to_string(holder) + ", which has ended";
        break;
      }
    } else {
      // A door on the node for another drop file shares only its number with this one
      // (a holder that has not said yet what it is there for is taken as such).
      if (const std::string theirs = holdersWhat(fd); theirs != what) {
        taken.problem = "node is held by process " + std::to_string(holder) + " for " +
                        (theirs.empty() ? std::string("what it has not said yet") : theirs);
        break;
      }
      if (pidfd >= 0) ::close(pidfd);
      told = 0;
      pidfd = pidfdOpen(holder);
      if (pidfd < 0) {
        if (errno == ESRCH) continue;  // ended meanwhile
        taken.problem = "cannot reach process " + std::to_string(holder) + ": " + std::strerror(errno);
        break;
      }
      // The descriptor is of whichever process has that number now: the holder only
      // when the lock still names it.
      if (holderOf(fd) != holder) continue;
      if (pidfdSendSignal(pidfd, takeOverSignal()) != 0) {
        taken.problem = errno == EPERM ? "node is held by process " + std::to_string(holder) + " of another user"
                                       : "cannot signal process " + std::to_string(holder) + ": " + std::strerror(errno);
        break;
      }
      told = holder;
    }
    const double left = until - clock.steady();
    if (left <= 0) {
      taken.problem = "the door on the node (process " + std::to_string(holder) + ") did not end within " +
                      std::to_string(static_cast<int>(waitSeconds)) + " seconds";
      break;
    }
    const Waitable ended{pidfd};
    clock.wait({&ended, 1}, left);  // readable once it has ended
  }
  if (pidfd >= 0) ::close(pidfd);
  if (!taken.lock) ::close(fd);
  return taken;
}

NodeLock::~NodeLock() { ::close(fd_); }

}  // namespace grapplon::platform
