// A drop file that cannot be opened: the door shows "Error reading System File!!" and
// then reports error 53 at the reader's location number.
#pragma once

#include "platform/errors.h"

namespace grapplon::dropfiles {

class MissingDropFile : public platform::DoorError {
 public:
  MissingDropFile(int location, std::string what)
      : platform::DoorError(platform::errc::kFileNotFound, location, std::move(what)) {}
};

}  // namespace grapplon::dropfiles
