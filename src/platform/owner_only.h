// Secrets kept in files (the league's keys): who besides the file's owner may read one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/system_calls.h"

namespace grapplon::platform {

// Nothing when only the owner of the file at `path` (whose status is `st`) may read it
// (on Windows: the owner, SYSTEM and the Administrators); otherwise what to tell the
// sysop, after the file's name: "has mode 0644: it must be readable by its owner alone
// (chmod 600)".
std::optional<std::string> othersMayRead(const std::filesystem::path& path, const struct stat& st);

}  // namespace grapplon::platform
