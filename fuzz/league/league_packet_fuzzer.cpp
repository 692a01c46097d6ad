// Fuzz target: the league packet reader over arbitrary bytes.
#include "league_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runLeaguePacket(data, size);
}
