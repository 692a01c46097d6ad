// Fuzz target: the console device's ANSI.SYS interpreter.
#include "session_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runAnsiSys(data, size);
}
