// The body of the league packet fuzz target, shared by the fuzzer and the replay of its
// corpus in the test build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace grapplon::fuzz {

// Reads the bytes as a packet under a fixed key; then seals them again with that key
// (check sum and tag made good, as a board holding the key could) and reads them once
// more, so the body's records are reached too. Whatever reads cleanly must encode to
// bytes that read back the same. Returns 0; aborts on a mismatch.
int runLeaguePacket(const uint8_t* data, size_t size);

// The bytes sealed with the fuzz key: the seeds of the corpus are made with it.
std::string sealWithFuzzKey(std::string bytes);

}  // namespace grapplon::fuzz
