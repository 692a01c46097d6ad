// The 180-byte roster record and its codec. The order and widths of the fields are the
// file format of player.dat: never change them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace grapplon::roster {

inline constexpr int kRecordSize = 180;

struct WrestlerRecord {
  std::string ownerName;       // 30 bytes at 0
  std::string wrestlerName;    // 50 bytes at 30
  std::string wins;            // 4 bytes at 80, countText
  std::string losses;          // 4 bytes at 84, countText
  std::string score;           // 4 bytes at 88, countText
  int16_t alignment = 0;       // at 92: 1 Evil, 2 Good
  int16_t illegalObject = 0;   // at 94: 1-6
  std::string crowdPhrase;     // 30 bytes at 96
  std::string opponentPhrase;  // 30 bytes at 126
  std::array<int16_t, 10> scriptMoves{};  // at 156
  int16_t objectTurn = 0;      // at 176
  int16_t restTurn = 0;        // at 178
};

using RecordBytes = std::array<unsigned char, kRecordSize>;

// Text fields are padded with blanks or cut to their width.
RecordBytes encode(const WrestlerRecord& record);
// Text fields come back at their full width, blanks included, as stored.
WrestlerRecord decode(const RecordBytes& bytes);

// An empty slot: a record whose owner and wrestler name are both blank (blanks or NUL
// bytes, as in a hole of a sparse file). Such records are never listed or chosen; their
// numbers stay as they are.
bool isEmptySlot(const unsigned char* recordBytes);
inline bool isEmptySlot(const RecordBytes& bytes) { return isEmptySlot(bytes.data()); }

// The count fields: a blank before a non-negative number, "-" before a negative one,
// padded or cut to four characters; counts are held to -999..999.
std::string writeCount(int n);
int readCount(std::string_view field);

}  // namespace grapplon::roster
