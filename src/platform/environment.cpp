/*
 * Looks names up in the process environment, keeping an unset variable distinct from an empty one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace grapplon::platform {

std::optional<std::string> SystemEnvironment::get(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace grapplon::platform
