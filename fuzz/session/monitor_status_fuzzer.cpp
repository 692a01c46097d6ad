// Fuzz target: a node's status line, decoded and listed for the sysop.
#include "session_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runMonitorStatus(data, size);
}
