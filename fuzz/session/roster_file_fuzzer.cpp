// Fuzz target: player.dat of arbitrary bytes and its record codec.
#include "session_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runRosterFile(data, size);
}
