// Secrets on POSIX: the mode's group and other bits.
#include "platform/owner_only.h"

#include <cstdio>

namespace grapplon::platform {

std::optional<std::string> othersMayRead(const std::filesystem::path&, const struct stat& st) {
  if ((st.st_mode & 077) == 0) return std::nullopt;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string("has mode ") + mode + ": it must be readable by its owner alone (chmod 600)";
}

}  // namespace grapplon::platform
