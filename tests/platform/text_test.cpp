/*
 * Checks the text helpers with literal inputs at the edges of what each accepts, in case folding,
 * node-number parsing and blank trimming.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace grapplon::platform {
namespace {

TEST(Text, CaseChangesOnlyAsciiLetters) {
  // The characters @ [ ` { sit just outside A-Z and a-z, so a range off by one fails here.
  EXPECT_EQ(upper("Door.Sys z@[`{"), "DOOR.SYS Z@[`{");
  EXPECT_EQ(upper("\x82t\xe9"), "\x82T\xe9") << "CP437 letters stay as they are";
  EXPECT_TRUE(equalsIgnoringCase("door.sys", "DOOR.SYS"));
  EXPECT_FALSE(equalsIgnoringCase("door.sys", "DOOR.SY"));
  // 0x40 and 0x60 differ only in bit 0x20, as A and a do; comparing without that bit would match
  // them.
  EXPECT_FALSE(equalsIgnoringCase("@", "`")) << "only letters have two cases";
}

TEST(Text, ANodeNumberIsOneToFiveDigitsAlone) {
  EXPECT_EQ(nodeNumberOf("7"), 7);
  // A leading zero does not mean octal, which would give 10.
  EXPECT_EQ(nodeNumberOf("012"), 12);
  EXPECT_EQ(nodeNumberOf("99999"), 99999);
  for (const char* refused : {"", "100000", "-1", "+3", " 3", "3a", "\xb3"})
    EXPECT_EQ(nodeNumberOf(refused), std::nullopt) << '"' << refused << '"';
}

TEST(Text, BlanksAreCutAtTheEndsOnly) {
  struct Case {
    const char* text;
    const char* withoutTrailing;
    const char* trimmed;
  };
  // Only spaces are cut: tabs stay, and so do the two spaces inside Joe  Caller.
  const Case cases[] = {
      {"The Bullet    ", "The Bullet", "The Bullet"},
      {"  Joe  Caller ", "  Joe  Caller", "Joe  Caller"},
      {"   ", "", ""},
      {"", "", ""},
      {"\tTab\t", "\tTab\t", "\tTab\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withoutTrailingBlanks(c.text), c.withoutTrailing) << '"' << c.text << '"';
    EXPECT_EQ(trimBlanks(c.text), c.trimmed) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace grapplon::platform
