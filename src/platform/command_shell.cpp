#include "platform/command_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace grapplon::platform {

std::string sysopShell(const Environment& env) {
  std::string shell = env.value("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

int runCommandShell(const std::string& shell) {
  if (shell.empty()) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The door ignores SIGPIPE and takes SIGHUP/SIGTERM as a hang-up; the shell must not.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;  // a signal meant for the door does not end the wait
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void silenceStandardError() {
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (fd != 2) {
    ::dup2(fd, 2);
    ::close(fd);
  }
}

}  // namespace grapplon::platform
