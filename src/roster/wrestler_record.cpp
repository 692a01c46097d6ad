// The codec of the 180-byte roster record: every field at its named offset, texts padded
// with blanks or cut, integers 16-bit little-endian, counts as four characters of text.
// The layout never depends on how the compiler packs WrestlerRecord.
#include "roster/wrestler_record.h"

#include <algorithm>
#include <cstddef>

namespace grapplon::roster {
namespace {

// Offsets and widths of player.dat's fields. The order is the file format.
struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field kOwnerName{0, 30};
constexpr Field kWrestlerName{30, 50};
constexpr Field kWins{80, 4};
constexpr Field kLosses{84, 4};
constexpr Field kScore{88, 4};
constexpr Field kAlignment{92, 2};
constexpr Field kIllegalObject{94, 2};
constexpr Field kCrowdPhrase{96, 30};
constexpr Field kOpponentPhrase{126, 30};
constexpr Field kScriptMoves{156, 20};
constexpr Field kObjectTurn{176, 2};
constexpr Field kRestTurn{178, 2};

static_assert(kRecordSize == 180);
static_assert(kRestTurn.offset + kRestTurn.width == kRecordSize);
static_assert(kScriptMoves.width == 2 * std::tuple_size_v<decltype(WrestlerRecord::scriptMoves)>);

constexpr int kMaxCount = 999;

void putText(RecordBytes& out, Field f, std::string_view text) {
  const std::size_t n = std::min(text.size(), f.width);
  std::copy_n(text.begin(), n, out.begin() + f.offset);
  std::fill_n(out.begin() + f.offset + n, f.width - n, static_cast<unsigned char>(' '));
}

void putInt(RecordBytes& out, std::size_t offset, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  out[offset] = static_cast<unsigned char>(u & 0xFF);
  out[offset + 1] = static_cast<unsigned char>(u >> 8);
}

std::string getText(const RecordBytes& in, Field f) {
  return std::string(reinterpret_cast<const char*>(in.data()) + f.offset, f.width);
}

int16_t getInt(const RecordBytes& in, std::size_t offset) {
  const auto u = static_cast<uint16_t>(in[offset] | (in[offset + 1] << 8));
  return static_cast<int16_t>(u);
}

}  // namespace

RecordBytes encode(const WrestlerRecord& r) {
  RecordBytes out{};
  putText(out, kOwnerName, r.ownerName);
  putText(out, kWrestlerName, r.wrestlerName);
  putText(out, kWins, r.wins);
  putText(out, kLosses, r.losses);
  putText(out, kScore, r.score);
  putInt(out, kAlignment.offset, r.alignment);
  putInt(out, kIllegalObject.offset, r.illegalObject);
  putText(out, kCrowdPhrase, r.crowdPhrase);
  putText(out, kOpponentPhrase, r.opponentPhrase);
  for (std::size_t i = 0; i < r.scriptMoves.size(); ++i)
    putInt(out, kScriptMoves.offset + 2 * i, r.scriptMoves[i]);
  putInt(out, kObjectTurn.offset, r.objectTurn);
  putInt(out, kRestTurn.offset, r.restTurn);
  return out;
}

WrestlerRecord decode(const RecordBytes& in) {
  WrestlerRecord r;
  r.ownerName = getText(in, kOwnerName);
  r.wrestlerName = getText(in, kWrestlerName);
  r.wins = getText(in, kWins);
  r.losses = getText(in, kLosses);
  r.score = getText(in, kScore);
  r.alignment = getInt(in, kAlignment.offset);
  r.illegalObject = getInt(in, kIllegalObject.offset);
  r.crowdPhrase = getText(in, kCrowdPhrase);
  r.opponentPhrase = getText(in, kOpponentPhrase);
  for (std::size_t i = 0; i < r.scriptMoves.size(); ++i)
    r.scriptMoves[i] = getInt(in, kScriptMoves.offset + 2 * i);
  r.objectTurn = getInt(in, kObjectTurn.offset);
  r.restTurn = getInt(in, kRestTurn.offset);
  return r;
}

// A count that would not fit its four characters is held at the bound, so a wrestler
// at 999 wins stays at 999 instead of being stored as the cut text " 100".
bool isEmptySlot(const unsigned char* bytes) {
  // Owner (30 bytes) and wrestler name (50 bytes) lie back to back at the start.
  for (int i = 0; i < 80; ++i)
    if (bytes[i] != ' ' && bytes[i] != 0) return false;
  return true;
}

std::string writeCount(int n) {
  n = std::clamp(n, -kMaxCount, kMaxCount);
  std::string text = (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n);
  text.resize(4, ' ');
  return text;
}

int readCount(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
    negative = field[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > 99999) break;  // a field is four characters; never let garbage overflow
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace grapplon::roster
