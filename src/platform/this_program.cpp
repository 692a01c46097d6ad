// The program running now, on Linux: /proc/self/exe.
#include "platform/this_program.h"

namespace grapplon::platform {

std::filesystem::path runningProgram() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("grapplon") : self;
}

}  // namespace grapplon::platform
