/*
 * Starts a program in a forked child with its standard streams on a pseudo-terminal or /dev/null,
 * and plays the caller on the other end of the connection. DoorProcess owns the child and the
 * terminal's master side; a CallerEnd is given a bare descriptor, which it reads and writes but
 * does not close. Bytes read gather in one growing buffer, where expectations move a consumed mark
 * forward while automatic replies keep their own positions. Waits fix a deadline on the steady
 * clock and poll for the time left. The loopback helpers at the end set up TCP connections for the
 * tests.
 */
#include "door_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace grapplon::testing {

namespace {
using Steady = std::chrono::steady_clock;

double secondsLeft(Steady::time_point until) {
  return std::chrono::duration<double>(until - Steady::now()).count();
}
Steady::time_point after(double seconds) {
  return Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

bool CallerEnd::readSome(double seconds) {
  if (closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  // The added millisecond rounds up: 0.0004 s would truncate to 0, and the waiting loops would
  // spin on polls that return at once.
  int ms = seconds <= 0 ? 0 : static_cast<int>(seconds * 1000) + 1;
  int r = ::poll(&p, 1, ms);
  if (r <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    closed_ = true;  // EOF, or EIO on a pty whose other side has gone
    return false;
  }
  all_.append(buf, static_cast<size_t>(n));
  // Searching the whole buffer from `scanned` finds a trigger split over two reads, and moving
  // `scanned` past each match answers it just once. This is independent of `consumed_`, so replies
  // go out whichever wait is reading.
  for (auto& a : answers_) {
    size_t at;
    while ((at = all_.find(a.trigger, a.scanned)) != std::string::npos) {
      a.scanned = at + a.trigger.size();
      send(a.reply);
    }
  }
  return true;
}

bool CallerEnd::expect(std::string_view text, double seconds) {
  const auto until = after(seconds);
  for (;;) {
    // The search comes before the deadline and `closed_` checks, so text that is already buffered
    // still counts after the peer has gone or with no time left.
    size_t at = all_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    double left = secondsLeft(until);
    if (left <= 0 || closed_) return false;
    readSome(left);
  }
}

int CallerEnd::expectAny(const std::vector<std::string>& texts, double seconds) {
  const auto until = after(seconds);
  for (;;) {
    size_t best = std::string::npos;
    int found = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
      size_t at = all_.find(texts[i], consumed_);
      // npos is the largest size_t, so a text not found never wins. With matches at 40 and 12 the
      // second is taken; at equal positions the earlier index stays.
      if (at < best) {
        best = at;
        found = static_cast<int>(i);
      }
    }
    if (found >= 0) {
      consumed_ = best + texts[static_cast<size_t>(found)].size();
      return found;
    }
    double left = secondsLeft(until);
    if (left <= 0 || closed_) return -1;
    readSome(left);
  }
}

bool CallerEnd::waitFor(const std::function<bool(const std::string&)>& done, double seconds) {
  const auto until = after(seconds);
  for (;;) {
    // `done` sees the whole buffer and nothing is consumed. It is tested again after a read that
    // finds the end of the stream, so a condition on `peerClosed()` can be met.
    if (done(all_)) return true;
    double left = secondsLeft(until);
    if (left <= 0 || closed_) return false;
    readSome(left);
  }
}

void CallerEnd::drain(double seconds) {
  const auto until = after(seconds);
  // A read that brings nothing does not end the loop; only the deadline or a closed peer does.
  for (double left = seconds; left > 0 && !closed_; left = secondsLeft(until)) readSome(left);
}

void CallerEnd::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

DoorProcess::DoorProcess(const DoorLaunch& launch) {
  int slave = -1;
  if (launch.stdioOnPty) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  const std::string program = launch.program.empty() ? std::string(GRAPPLON_BINARY) : launch.program;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child needs a session of its own first: TIOCSCTTY works only for a session leader without
  // a controlling terminal.
  if (pid_ == 0) {
    ::setsid();
    if (slave >= 0) {
      if (launch.controllingTerminal) ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      // If the descriptor is itself 0, 1 or 2, closing it would take away a standard stream just
      // set up.
      if (slave > 2) ::close(slave);
    } else {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
    // Clearing the descriptor flags removes close-on-exec, which would otherwise close these at
    // execv. It happens in the child, so the harness's own flags stay as they were.
    for (int fd : launch.inherit) ::fcntl(fd, F_SETFD, 0);
    for (const auto& [from, to] : launch.handOver) {
      // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
      // clears the flag directly.
      if (from == to)
        ::fcntl(to, F_SETFD, 0);
      else
        ::dup2(from, to);  // the copy is inherited
    }
    // _exit leaves without running the harness's exit handlers or flushing its copied buffers; 126
    // marks a bad directory and 127 a failed execv.
    if (::chdir(launch.dir.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : launch.env) {
      const char* before = name == "ASAN_OPTIONS" ? ::getenv(name.c_str()) : nullptr;
      const std::string joined = before && *before ? std::string(before) + ":" + value : value;
      ::setenv(name.c_str(), joined.c_str(), 1);
    }
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  // While the harness held the slave side open, reading the master would not report that the door
  // had gone.
  if (slave >= 0) ::close(slave);
  // A pidfd becomes readable when the process ends, which lets waitExit poll with a deadline.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

DoorProcess::~DoorProcess() {
  // Without a status the child has not been reaped, so its pid cannot have passed to another
  // process and the kill reaches the right one.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
}

void DoorProcess::closeTerminal() {
  if (master_ >= 0) ::close(master_);
  // Resetting to -1 keeps the destructor from closing the number again after it may have been
  // reused.
  master_ = -1;
}

std::optional<int> DoorProcess::waitExit(double seconds) {
  // A child can be reaped only once, so later calls return the stored status.
  if (status_) return status_;
  pollfd p{pidfd_, POLLIN, 0};
  const auto until = after(seconds);
  for (double left = seconds; left > 0; left = secondsLeft(until)) {
    int r = ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) break;
  }
  int st = 0;
  if (::waitpid(pid_, &st, WNOHANG) != pid_) return std::nullopt;
  // Exit code 3 gives 3; death by SIGKILL gives -9.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  return status_;
}

// Call this before waitExit has returned a status, because reaping removes the /proc entry.
double DoorProcess::cpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name (which is in parentheses and may hold blanks).
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Counting starts at 3 since the pid and the name are fields 1 and 2; utime and stime are 14 and
  // 15, in clock ticks. At 100 ticks a second, 5 + 3 ticks give 0.08 s.
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void DoorProcess::signal(int sig) { ::kill(pid_, sig); }

int freeLocalPort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname then reads the choice back.
  a.sin_port = 0;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

int loopbackListener(int backlog, sockaddr_in& a) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener, backlog) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  return listener;
}

int acceptWithin(int listener, double seconds) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int connectLocal(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

}  // namespace grapplon::testing
