// Fuzz target: displayText over arbitrary mark-up.
#include "session_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runDisplayText(data, size);
}
