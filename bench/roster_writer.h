// Rosters for the measurements: `count` wrestlers with scattered results, record n
// owned by "Caller n", written straight to player.dat.
#pragma once

#include <filesystem>
#include <string>

namespace grapplon::bench {

std::string ownerOf(int n);

void writeRoster(const std::filesystem::path& path, int count);

}  // namespace grapplon::bench
