// The fork helper of roster_files.h: a body run in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include "support/roster_files.h"

namespace grapplon::testing {

int spawn(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
      ok = false;
    }
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

bool succeeded(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace grapplon::testing
