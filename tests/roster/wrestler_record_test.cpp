// The 180-byte record codec and the four-character counts.
#include "roster/wrestler_record.h"

#include <gtest/gtest.h>

#include "roster/player_file.h"
#include "support/roster_bytes.h"

namespace grapplon::testing {
namespace {

using roster::decode;
using roster::encode;
using roster::readCount;
using roster::RecordBytes;
using roster::WrestlerRecord;
using roster::writeCount;

// Built from pointer and size, so zero bytes inside a record don't end the string early.
std::string asString(const RecordBytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The expected bytes come from rawRecordBytes, which is given the counts already padded or cut to
// four characters, so encode has to do that fitting itself.
TEST(WrestlerRecordCodec, EveryFieldAtItsOffsetPaddedOrCut) {
  WrestlerRecord r;
  r.ownerName = std::string(35, 'O');  // cut to 30
  r.wrestlerName = "Mad \xDB Max";     // CP437 byte kept
  r.wins = " 12";                      // padded to 4
  r.losses = "-3";
  r.score = " 15  x";  // cut to 4
  r.alignment = 2;
  r.illegalObject = -2;  // stored as 0xFFFE
  r.crowdPhrase = "Crowd";
  r.opponentPhrase = std::string(31, 'p');
  // 300 needs both bytes of its 16-bit slot, so storing a move in one byte would fail here.
  r.scriptMoves = {1, 2, 3, 4, 5, 6, 7, 8, 9, 300};
  r.objectTurn = 75;
  r.restTurn = 0x1234;

  RawRecord raw;
  raw.owner = std::string(30, 'O');
  raw.name = "Mad \xDB Max";
  raw.wins = " 12 ";
  raw.losses = "-3  ";
  raw.score = " 15 ";
  raw.alignment = 2;
  raw.object = -2;
  raw.crowd = "Crowd";
  raw.opponent = std::string(30, 'p');
  raw.moves = {1, 2, 3, 4, 5, 6, 7, 8, 9, 300};
  raw.objectTurn = 75;
  raw.restTurn = 0x1234;
  const std::string want = rawRecordBytes(raw);
  // 30 + 50 for the names, 3 * 4 for the counts, 2 * 2, 2 * 30 for the phrases, 10 * 2 for the
  // moves and 2 * 2 make 180.
  ASSERT_EQ(want.size(), 180u);

  const RecordBytes bytes = encode(r);
  EXPECT_EQ(asString(bytes), want);

  // Back again: texts at full width as stored, integers with their sign.
  const WrestlerRecord back = decode(bytes);
  EXPECT_EQ(back.ownerName, std::string(30, 'O'));
  // The name starts behind the 30-byte owner and comes back with its padding, all 50 characters.
  EXPECT_EQ(back.wrestlerName, want.substr(30, 50));
  EXPECT_EQ(back.wins, " 12 ");
  EXPECT_EQ(back.losses, "-3  ");
  EXPECT_EQ(back.score, " 15 ");
  // Read back as unsigned, 0xFFFE would give 65534.
  EXPECT_EQ(back.illegalObject, -2);
  EXPECT_EQ(back.scriptMoves[9], 300);
  EXPECT_EQ(back.restTurn, 0x1234);
  EXPECT_EQ(asString(encode(back)), want);
}

TEST(WrestlerRecordCodec, FreshRecordIsBlankWithUnsignedZeroCounts) {
  const std::string bytes = asString(encode(roster::freshRecord()));
  EXPECT_EQ(bytes.substr(0, 80), std::string(80, ' '));
  // No leading blank here, whereas writeCount(0) gives " 0  "; readCount takes both as 0.
  EXPECT_EQ(bytes.substr(80, 12), "0   0   0   ");
  EXPECT_EQ(bytes.substr(92, 4), std::string(4, '\0'));
}

// Four characters hold a sign or blank and three digits, so 1000 is held at 999 and -1000 at -999.
TEST(CountText, WritingGivesSignOrBlankPaddedToFourAndHeldInRange) {
  const struct {
    int n;
    const char* text;
  } cases[] = {
      {7, " 7  "},    {-3, "-3  "},   {0, " 0  "},     {42, " 42 "},    {999, " 999"},
      {-999, "-999"}, {1000, " 999"}, {-1000, "-999"}, {32767, " 999"}, {-40000, "-999"},
  };
  for (const auto& c : cases) EXPECT_EQ(writeCount(c.n), c.text) << c.n;
}

// Reading has no such limit: "9999" gives 9999. Digits must follow the sign directly, so "- 5 " is
// 0, while " 12x" stops at the x and gives 12.
TEST(CountText, ReadingSkipsBlanksTakesSignAndDigitsAndGivesZeroForGarbage) {
  const struct {
    const char* field;
    int n;
  } cases[] = {
      {" 7  ", 7}, {"-3  ", -3}, {"0   ", 0},       {" 999", 999},  {"-999", -999},
      {"   5", 5}, {" 12x", 12}, {"+4  ", 4},       {"abcd", 0},    {"    ", 0},
      {"", 0},     {"- 5 ", 0},  {"\xFF\x01??", 0}, {"9999", 9999},
  };
  for (const auto& c : cases) EXPECT_EQ(readCount(c.field), c.n) << '"' << c.field << '"';
}

}  // namespace
}  // namespace grapplon::testing
