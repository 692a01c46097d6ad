// Roster records built byte by byte in tests, independently of the record codec, so that
// a test can lay down a player.dat or say exactly what a written record must hold.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace grapplon::testing {

struct RawRecord {
  std::string owner;
  std::string name;
  std::string wins = "0   ";
  std::string losses = "0   ";
  std::string score = "0   ";
  int16_t alignment = 2;
  int16_t object = 1;
  std::string crowd;
  std::string opponent;
  std::array<int16_t, 10> moves{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int16_t objectTurn = 40;
  int16_t restTurn = 20;
};

// The 180 bytes of the record: texts padded with blanks or cut, integers little-endian.
std::string rawRecordBytes(const RawRecord& r);
// A wrestler with only the names (and optionally the score field) set.
RawRecord rawWrestler(const std::string& owner, const std::string& name, const std::string& score = "0   ");
// The two computer wrestlers a fresh game directory is seeded with, records 1 and 2.
RawRecord theBullet();
RawRecord heartThrob();
// Writes the records back to back as the whole file.
void writeRawRoster(const std::filesystem::path& path, const std::vector<RawRecord>& records);

}  // namespace grapplon::testing
