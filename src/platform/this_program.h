// The program running now.
#pragma once

#include <filesystem>

namespace grapplon::platform {

// The file of the program running now (for the command lines it writes for others, and
// the files installed beside it); "grapplon" when the system does not say.
std::filesystem::path runningProgram();

}  // namespace grapplon::platform
