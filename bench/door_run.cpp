// The door on a pseudo-terminal, for the measurements and the soak.
#include "door_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "support/door_sys_text.h"

namespace grapplon::bench {
namespace fs = std::filesystem;

double steadyNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {
// Rounds up, so 0.0004 s left gives 1 ms and a wait loop does not spin on zero timeouts just
// before its deadline.
int msUntil(double deadline) {
  const double left = deadline - steadyNow();
  return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}
void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}
}  // namespace

GameDir::GameDir(fs::path root) : root_(std::move(root)) {
  fs::create_directories(root_);
  for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
    fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, root_ / name, fs::copy_options::overwrite_existing);
}

fs::path GameDir::dropFile(int node) const { return root_ / ("node" + std::to_string(node)) / "DOOR.SYS"; }

std::string GameDir::addNode(int node, const std::string& userName) const {
  fs::create_directories(dropFile(node).parent_path());
  testing::DoorSysFields f;
  f.userName = userName;
  f.node = node;
  writeFile(dropFile(node), testing::doorSysText(f));
  const std::string cfg = "node" + std::to_string(node) + ".cfg";
  writeFile(root_ / cfg, testing::doorConfig(dropFile(node).string()));
  return cfg;
}

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the six X's in place, so the path is taken from the pattern only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

DoorRun::DoorRun(const fs::path& dir, const std::vector<std::string>& args, const std::string& program,
                 bool asCom1) {
  int slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  const std::string path = program.empty() ? std::string(GRAPPLON_BINARY) : program;
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  // posix_spawn, not fork: the child never holds a copy of this process's memory, so its
  // peak resident size (ru_maxrss) is the door's own. It starts a session, and the
  // pseudo-terminal it opens by name becomes its controlling terminal.
  // ttyname_r: the bench starts doors from two threads at once, and ttyname's one
  // buffer would give a door the other's terminal.
  char name[256] = {};
  const std::string slaveName = ::ttyname_r(slave, name, sizeof name) == 0 ? name : "";
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, slaveName.c_str(), O_RDWR, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  ::posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!asCom1 || std::string_view(*e).substr(0, 5) != "COM1=") env.emplace_back(*e);
  if (asCom1) env.push_back("COM1=" + slaveName);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  startedAt_ = steadyNow();
  const int err = ::posix_spawn(&pid_, path.c_str(), &actions, &attr, cargs.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  ::close(slave);
  if (err != 0 || slaveName.empty()) throw std::runtime_error("cannot start " + path);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error("pidfd_open failed");
}

DoorRun::~DoorRun() {
  // Once exit_ is set the process has been reaped and its pid may belong to another, so it is
  // signalled only before that.
  if (!exit_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
}

void DoorRun::takeAvailable() {
  if (closed_ || master_ < 0) return;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      const size_t before = all_.size();
      all_.append(buf, static_cast<size_t>(n));
      // Answer the terminal query wherever it falls (it may straddle two reads).
      const size_t from = before >= kCursorQuery.size() ? before - kCursorQuery.size() + 1 : 0;
      for (size_t at = all_.find(kCursorQuery, from); answerQuery_ && at != std::string::npos;
           at = all_.find(kCursorQuery, at + 1))
        send(kCursorReport);
      continue;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && errno == EAGAIN) return;
    closed_ = true;  // EOF, or EIO once the door has closed its side
    return;
  }
}

bool DoorRun::readSome(double seconds) {
  if (closed_ || master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  const int r = ::poll(&p, 1, seconds <= 0 ? 0 : static_cast<int>(seconds * 1000) + 1);
  if (r <= 0) return false;
  const size_t before = all_.size();
  takeAvailable();
  // A hang-up also wakes poll; it adds no bytes, so the result is false and closed_ tells the
  // difference.
  return all_.size() != before;
}

bool DoorRun::expect(std::string_view text, double seconds) {
  const double deadline = steadyNow() + seconds;
  for (;;) {
    // Searching all unconsumed text each time finds a match split over several reads. It also
    // comes before the deadline check, so text already received matches even with zero seconds.
    const size_t at = all_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (closed_ || steadyNow() >= deadline) return false;
    readSome(msUntil(deadline) / 1000.0);
  }
}

void DoorRun::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The terminal's buffer is full. The 1000 ms limits one wait, not the whole send, which goes
    // on until the bytes are written or another error ends it.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 1000);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void DoorRun::hangUp() {
  if (master_ >= 0) ::close(master_);
  // With -1 here, later reads, sends and hang-ups do nothing; received text stays searchable and
  // waitExit still works through the pidfd.
  master_ = -1;
  closed_ = true;
}

std::optional<Exit> DoorRun::poll() {
  // The result is kept because a process can be reaped only once.
  if (exit_) return exit_;
  int st = 0;
  Exit e;
  const pid_t r = ::wait4(pid_, &st, WNOHANG, &e.usage);
  if (r != pid_) return std::nullopt;
  // Exit code 3 gives 3; death by SIGKILL gives -9.
  e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  exit_ = e;
  return exit_;
}

std::optional<Exit> DoorRun::waitExit(double seconds) {
  const double deadline = steadyNow() + seconds;
  for (;;) {
    if (auto e = poll()) return e;
    if (steadyNow() >= deadline) return std::nullopt;
    // The pidfd comes first so that a count of 1 leaves the line out. A closed line would report
    // POLLHUP at once on every turn and make the loop spin.
    pollfd p[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    // Keep draining the line so a door writing its last bytes never blocks on it.
    const int count = (master_ >= 0 && !closed_) ? 2 : 1;
    ::poll(p, static_cast<nfds_t>(count), msUntil(deadline));
    if (count == 2 && (p[1].revents & (POLLIN | POLLHUP))) takeAvailable();
  }
}

void DoorRun::kill(int sig) {
  if (!exit_) ::kill(pid_, sig);
}

double DoorRun::cpuSoFar() const {
  // The first number in schedstat is time on the processor in nanoseconds. Once the process is
  // reaped the file is gone and the result is 0.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

}  // namespace grapplon::bench
