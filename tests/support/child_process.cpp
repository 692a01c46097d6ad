// The children of child_process.h on POSIX: a fork that calls the role.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/child_process.h"

namespace grapplon::testing {

namespace {
// Stays -1 in the test process, so tellTest writes nothing there; startChild sets it only on the
// child's side of the fork.
int gTellFd = -1;  // NOLINT: in a child, where tellTest writes
}  // namespace

Child startChild(const std::string& role, const ChildArgs& args) {
  int told[2];
  Child child;
  if (::pipe(told) != 0) return child;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(told[0]);
    gTellFd = told[1];
    ::_exit(runChildRole(role, args));
  }
  ::close(told[1]);
  child.process_ = pid;
  child.fromChild_ = told[0];
  // With no process to wait for, exitCode must not reach waitpid: a pid of -1 there would reap any
  // other child.
  if (pid < 0) child.ended_ = true;
  return child;
}

Child::~Child() {
  if (!ended_ && process_ > 0) {
    ::kill(static_cast<pid_t>(process_), SIGKILL);
    // Reaps the killed process, which would otherwise stay a zombie.
    exitCode();
  }
  if (fromChild_ >= 0) ::close(static_cast<int>(fromChild_));
}

// Blocks until the child ends. A process can be reaped only once, so the code is kept for later
// calls.
int Child::exitCode() {
  if (ended_) return code_;
  int status = 0;
  pid_t r;
  do r = ::waitpid(static_cast<pid_t>(process_), &status, 0);
  while (r < 0 && errno == EINTR);
  ended_ = true;
  if (r != process_) return code_ = -1;
  // Death by signal gives 128 plus its number: SIGKILL, 9, reads as 137.
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return code_;
}

// Blocks until bytes arrive, perhaps only part of a line; 0 means the write end is closed or the
// read failed.
long Child::readFromChild(char* buffer, size_t size) {
  if (fromChild_ < 0) return 0;
  ssize_t n;
  do n = ::read(static_cast<int>(fromChild_), buffer, size);
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<long>(n);
}

void tellTest(std::string_view line) {
  const std::string text = "grapplon-child: " + std::string(line) + "\n";
  if (gTellFd >= 0) [[maybe_unused]] const ssize_t n = ::write(gTellFd, text.data(), text.size());
}

// Skips destructors and stdio flushing, so buffered output is lost as in a kill.
void dieNow(int code) { ::_exit(code); }

}  // namespace grapplon::testing
