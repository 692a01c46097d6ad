// The node lock's take-over signal on POSIX: a holder that blocks it keeps the node for
// as long as the new door waits. The take-over itself: node_lock_test.cpp.
#include "platform/node_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/hangup_signals.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {
namespace {

// A door process holding the node: it takes the lock, says so on a pipe, then waits for
// a hang-up (or, with `deaf`, for the test to let it go: the signal is blocked). Its exit
// code is 0 when it ended on the take-over signal.
class Holder {
 public:
  Holder(const std::filesystem::path& lock, bool deaf, const std::string& what = "drop file /bbs/node1/DOOR.SYS") {
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      platform::installHangupSignals();
      if (deaf) {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, platform::takeOverSignal());
        sigprocmask(SIG_BLOCK, &block, nullptr);
      }
      platform::SystemClock clock;
      auto taken = platform::NodeLock::take(lock, what, clock, 0);
      const char ok = taken.lock ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
      pollfd p[2] = {{static_cast<int>(platform::hangupWakeHandle()), POLLIN, 0}, {release[0], POLLIN, 0}};
      ::poll(p, 2, 20000);
      ::_exit(platform::takenOverSignalled() ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~Holder() {
    letGo();
    exitCode();
  }
  pid_t pid() const { return pid_; }
  bool held() const { return held_; }
  void letGo() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
  }
  int exitCode() {
    if (pid_ > 0 && !status_) {
      int st = 0;
      ::waitpid(pid_, &st, 0);
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return status_.value_or(-1);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
  std::optional<int> status_;
};

const std::string kWhat = "drop file /bbs/node1/DOOR.SYS";

TEST(NodeLock, AHolderThatDoesNotEndKeepsTheNode) {
  TempDir dir;
  const auto path = platform::nodeLockPath(dir.path(), 2);
  Holder old(path, true);
  ASSERT_TRUE(old.held());
  VirtualClock clock;
  const double before = clock.steady();
  auto taken = platform::NodeLock::take(path, kWhat, clock, 5);
  EXPECT_FALSE(taken.lock);
  EXPECT_NE(taken.problem.find("(process " + std::to_string(old.pid()) + ") did not end within 5 seconds"),
            std::string::npos)
      << taken.problem;
  EXPECT_DOUBLE_EQ(clock.steady() - before, 5) << "it waited the whole while";
  old.letGo();
  EXPECT_EQ(old.exitCode(), 1) << "the signal stayed blocked";
}

}  // namespace
}  // namespace grapplon::testing
