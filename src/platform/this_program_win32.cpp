// The program running now, on Windows: the module's own file name.
#include "platform/this_program.h"

#include <windows.h>

#include <vector>

namespace grapplon::platform {

std::filesystem::path runningProgram() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return "grapplon";
    if (n < name.size()) return std::filesystem::path(std::wstring(name.data(), n));
    name.resize(name.size() * 2);
  }
}

}  // namespace grapplon::platform
