// Fuzz target: readAnswer fed arbitrary caller bytes.
#include "session_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runReadAnswer(data, size);
}
