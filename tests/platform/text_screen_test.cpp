#include "platform/text_screen.h"

#include <gtest/gtest.h>

namespace grapplon::platform {
namespace {

TEST(TextScreen, WritingTheLastCellOfTheWindowDoesNotScroll) {
  TextScreen s;
  s.setWindow(1, 23);
  s.moveCursor(23, 80);
  s.putChar('X');
  EXPECT_EQ(s.cell(23, 80).ch, 'X');
  EXPECT_EQ(s.cursorRow(), 23);
  s.putChar('Y');  // the pending wrap scrolls now
  EXPECT_EQ(s.cell(22, 80).ch, 'X');
  EXPECT_EQ(s.cell(23, 1).ch, 'Y');
}

TEST(TextScreen, LineFeedScrollsOnlyTheWindow) {
  TextScreen s;
  s.setWindow(1, 23);
  s.putAt(24, 1, "status", 0x70);
  s.putAt(2, 1, "second", 0x07);
  s.moveCursor(23, 1);
  s.lineFeed();
  EXPECT_EQ(s.cell(1, 1).ch, 's');
  EXPECT_EQ(s.cell(24, 1).ch, 's');
  EXPECT_EQ(s.cell(24, 1).attr, 0x70);
}

TEST(TextScreen, AttributeByteFollowsThePcLayout) {
  EXPECT_EQ(textAttribute(14, 4), 0x4E);
  EXPECT_EQ(textAttribute(16, 7), 0xF0);  // blinking black on white
  EXPECT_EQ(attributeForeground(0x4E), 14);
  EXPECT_EQ(attributeBackground(0x4E), 4);
  EXPECT_TRUE(attributeBlink(0xF0));
}

}  // namespace
}  // namespace grapplon::platform
