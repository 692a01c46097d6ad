// Fuzz target: the pcboard_sys reader and writer over arbitrary bytes.
#include "reader_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grapplon::fuzz::runReader(grapplon::fuzz::Reader::pcboardSys, data, size);
}
