#include "platform/command_shell.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "platform/system_calls.h"

namespace grapplon::platform {

std::string sysopShell(const Environment& env) {
  std::string shell = env.value("COMSPEC");
  return shell.empty() ? "cmd.exe" : shell;
}

int runCommandShell(const std::string& shell) {
  if (shell.empty()) return -1;
  // The shell shares the door's console; it inherits none of the door's handles (the
  // caller's line among them).
  std::wstring command = L"\"" + utf16(shell.c_str()) + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
    return -1;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  const BOOL known = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return known ? static_cast<int>(status) : -1;
}

void silenceStandardError() {
  const int fd = ::_open("NUL", _O_WRONLY | _O_NOINHERIT);
  if (fd < 0) return;
  if (fd != 2) {
    ::_dup2(fd, 2);
    ::_close(fd);
  }
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
}

}  // namespace grapplon::platform
