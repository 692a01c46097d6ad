// The decimal reading, the overflow rule and PCBoard's day numbers.
#include <gtest/gtest.h>

#include "dropfiles/day_number.h"
#include "dropfiles/numbers.h"
#include "platform/errors.h"

namespace grapplon::dropfiles {
namespace {

// The literal is a plain const char*, so a failed row can stream its input text next to the two
// values.
struct ReadCase {
  const char* text;
  int32_t value;
};

TEST(DecimalReading, ReadsTheNumberAtTheStartAndRoundsHalvesToEven) {
  const ReadCase cases[] = {
      {"", 0},          {"   ", 0},        {"abc", 0},        {"  42", 42},     {"42abc", 42},
      {"8,N,1", 8},     {"2400 BAUD", 2400}, {"-17", -17},    {"+5", 5},        {"2.5", 2},
      {"3.5", 4},       {"-2.5", -2},      {"0.49", 0},       {".5", 0},        {"1.", 1},
      {"1E3", 1000},    {"1d2", 100},      {"1E", 1},         {"1e+", 1},       {"12 34", 12},
      {"\t7", 7},       {"- 5", 0},        {"1e-400", 0},     {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(readLong(c.text), c.value) << '"' << c.text << '"';
}

// The range applies after rounding: 32767.5 becomes 32768 and overflows, though its whole part
// fits.
TEST(DecimalReading, NumbersTooLargeForTheirFieldAreOverflow) {
  const char* tooBigForInteger[] = {"32768", "-32769", "32767.5", "1e5", "99999999999999999999999", "1e99999"};
  for (const char* text : tooBigForInteger) {
    try {
      readInteger(text);
      ADD_FAILURE() << text << " read without error";
    } catch (const platform::DoorError& e) {
      EXPECT_EQ(e.code(), platform::errc::kOverflow) << text;
    }
  }
  EXPECT_EQ(readInteger("32767"), 32767);
  EXPECT_EQ(readInteger("-32768"), -32768);
  EXPECT_EQ(readLong("70000"), 70000);
  EXPECT_EQ(readLong("2147483647"), 2147483647);
  EXPECT_THROW(readLong("2147483648"), platform::DoorError);
}

// The blank stands where a minus would, so -5 gets none. keptNumber takes off blanks and leading
// zeros, and 70000 passes although readInteger would refuse it.
TEST(DecimalText, LeadingBlankOnlyWhereAsked) {
  EXPECT_EQ(decimalText(10), "10");
  EXPECT_EQ(decimalText(-5), "-5");
  EXPECT_EQ(decimalTextWithBlank(10), " 10");
  EXPECT_EQ(decimalTextWithBlank(0), " 0");
  EXPECT_EQ(decimalTextWithBlank(-5), "-5");
  EXPECT_EQ(keptNumber(" 0070000 "), "70000");
}

// Day 1 is 1 January 1900; 1996 is a leap year, so the next January is 366 days on: 35064 + 366 =
// 35430.
TEST(DayNumber, CountsDaysAsPcboardDoes) {
  EXPECT_EQ(dayNumber(1996, 1, 1), 35064);
  EXPECT_EQ(dayNumber(1996, 2, 29), 35123);
  EXPECT_EQ(dayNumber(1996, 3, 1), 35124);
  EXPECT_EQ(dayNumber(1997, 1, 1), 35430);
  EXPECT_EQ(dayNumber(1900, 1, 1), 1);
  EXPECT_EQ(dayNumberOfYymmdd("960229"), 35123);
  EXPECT_EQ(dayNumberOfYymmdd("971231"), dayNumber(1997, 12, 31));
  // An unset expiration date is day 0, not a month outside the table.
  EXPECT_EQ(dayNumberOfYymmdd("000000"), 0);
  EXPECT_EQ(dayNumberOfYymmdd(""), 0);
  EXPECT_EQ(dayNumberOfYymmdd("961301"), dayNumber(1996, 13, 1));
}

}  // namespace
}  // namespace grapplon::dropfiles
