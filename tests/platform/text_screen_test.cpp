/*
 * Checks the in-memory 80 by 25 screen: character and attribute cells, a cursor, a scrolling
 * window, a bell count and a version number. Rows and columns count from 1. Cursor-driven writing
 * scrolls and clears only within the window, whereas direct cell writes reach any row, which lets
 * status rows below the window survive. Changes also move the version, by which a viewer knows to
 * redraw.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace grapplon::platform {
namespace {

// Filling column 80 leaves the wrap pending, so a full last row can be shown without losing the
// top one. Only the next character wraps, which here scrolls X up to row 22.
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
  // The cursor is on the window's last row, so rows 1 to 23 move up and "second" lands in row 1;
  // row 24 lies outside and stays.
  s.lineFeed();
  EXPECT_EQ(s.cell(1, 1).ch, 's');
  EXPECT_EQ(s.cell(24, 1).ch, 's');
  EXPECT_EQ(s.cell(24, 1).attr, 0x70);
}

TEST(TextScreen, AttributeByteFollowsThePcLayout) {
  // The foreground fills the low four bits and the background the next three: 14 + 4 * 16 = 0x4E.
  // Foregrounds from 16 up set the top bit, blink, so 16 on 7 gives 0x80 + 0x70 = 0xF0.
  EXPECT_EQ(textAttribute(14, 4), 0x4E);
  EXPECT_EQ(textAttribute(16, 7), 0xF0);  // blinking black on white
  EXPECT_EQ(attributeForeground(0x4E), 14);
  EXPECT_EQ(attributeBackground(0x4E), 4);
  EXPECT_TRUE(attributeBlink(0xF0));
}

// Characters of one row from column from to column to, both included; attributes are ignored.
std::string rowText(const TextScreen& s, int row, int from = 1, int to = kScreenCols) {
  std::string t;
  for (int c = from; c <= to; ++c) t += static_cast<char>(s.cell(row, c).ch);
  return t;
}

TEST(TextScreen, TeletypeControlsActAsOnThePcConsole) {
  TextScreen s;
  // CR returns to column 1, where Y replaces a. The tab then blanks columns 2 to 8, wiping what
  // was left of the earlier text, T lands in column 9, and LF drops from column 10 to the same
  // column of row 2.
  s.write("abc\bX\rY\tT\x07\x07\nZ");
  EXPECT_EQ(rowText(s, 1, 1, 10), "Y       T ");  // the tab writes blanks
  EXPECT_EQ(s.cell(2, 10).ch, 'Z');  // LF keeps the column
  EXPECT_EQ(s.bells(), 2u);
  s.moveCursor(3, 1);
  s.backspace();  // at column 1 it stays
  EXPECT_EQ(s.cursorCol(), 1);
  s.moveCursor(3, 78);
  s.write("\tW");  // a tab stops at column 80
  EXPECT_EQ(s.cell(3, 80).ch, 'W');
  EXPECT_EQ(s.cell(3, 78).ch, ' ');
}

TEST(TextScreen, ClearingUsesTheCurrentColourAndKeepsOutsideTheWindow) {
  TextScreen s;
  s.putAt(24, 1, "status", 0x70);
  s.putAt(5, 1, "text", 0x0C);
  s.setWindow(1, 23);
  s.setColour(15, 1);
  s.moveCursor(10, 10);
  s.clearWindow();
  EXPECT_EQ(s.cell(5, 1), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.cell(23, 80), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.cell(24, 1), (Cell{'s', 0x70}));
  EXPECT_EQ(s.cursorRow(), 1);
  s.clearAll();
  EXPECT_EQ(s.cell(24, 1), (Cell{' ', 0x1F}));
  s.putAt(2, 1, "0123456789", 0x07);
  s.moveCursor(2, 4);
  s.setColour(7, 4);
  // Clears from the cursor's own column, so columns 1 to 3 keep "012" and the 3 in column 4 goes;
  // the cursor does not move.
  s.clearToEndOfLine();
  EXPECT_EQ(rowText(s, 2, 1, 5), "012  ");
  EXPECT_EQ(s.cell(2, 80), (Cell{' ', 0x47}));
  EXPECT_EQ(s.cursorCol(), 4);
}

TEST(TextScreen, ScrollingStaysInsideAWindow) {
  TextScreen s;
  // Each row starts with its own letter, A in row 1 to Y in row 25, so a moved row can be
  // recognised. One scroll of rows 5 to 10 drops E and brings F to row 5.
  for (int r = 1; r <= kScreenRows; ++r) s.putAt(r, 1, std::string(1, static_cast<char>('A' + r - 1)), 0x07);
  s.setWindow(5, 10);
  s.moveCursor(10, 1);
  s.setColour(0, 2);
  s.lineFeed();
  EXPECT_EQ(s.cell(4, 1).ch, 'D');
  EXPECT_EQ(s.cell(5, 1).ch, 'F');
  EXPECT_EQ(s.cell(9, 1).ch, 'J');
  EXPECT_EQ(s.cell(10, 1), (Cell{' ', 0x20}));  // the new line in the current colour
  EXPECT_EQ(s.cell(11, 1).ch, 'K');
  s.scrollWindowUp(1000000);  // more than the window: it is cleared, at once
  EXPECT_EQ(s.cell(5, 1).ch, ' ');
  EXPECT_EQ(s.cell(11, 1).ch, 'K');
}

TEST(TextScreen, WindowAndCursorStayOnTheScreen) {
  TextScreen s;
  s.moveCursor(24, 5);
  s.setWindow(1, 23);  // the cursor is brought inside
  EXPECT_EQ(s.cursorRow(), 23);
  EXPECT_EQ(s.cursorCol(), 5);
  s.moveCursor(-4, 200);
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.cursorCol(), 80);
  // The top is limited to 25 first, and a bottom above the top is then raised to it, so the window
  // never has fewer than one row.
  s.setWindow(30, 2);
  EXPECT_EQ(s.windowTop(), 25);
  EXPECT_EQ(s.windowBottom(), 25);
  EXPECT_EQ(s.cell(0, 1), Cell{});  // off the screen reads blank
  EXPECT_EQ(s.cell(26, 81), Cell{});
  s.setCell(0, 0, Cell{'x', 1});    // and writes nowhere
  s.putAt(1, 78, "abcdef", 0x0E);
  // Text starting left of the screen loses its first characters instead of shifting: a and b fall
  // on columns -1 and 0, and c lands in column 1.
  s.putAt(2, -1, "abc", 0x0E);
  EXPECT_EQ(rowText(s, 1, 78, 80), "abc");
  EXPECT_EQ(rowText(s, 2, 1, 2), "c ");
}

TEST(TextScreen, WordsAreCharacterLowAttributeHighInRowOrder) {
  TextScreen s;
  s.putAt(1, 1, "A", 0x1E);
  s.putAt(25, 80, "\xdb", 0x8C);
  const auto w = s.words();
  EXPECT_EQ(w[0], 0x1E41);
  // An untouched cell is a space, 0x20, in attribute 0x07.
  EXPECT_EQ(w[1], 0x0720);
  // Row 25, column 80 has index 24 * 80 + 79 = 1999, the last word.
  EXPECT_EQ(w[1999], 0x8CDB);
  TextScreen t;
  t.setWords(w);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) ASSERT_EQ(t.cell(r, c), s.cell(r, c));
}

// Front ends and a remote monitor redraw when the version moves: every visible change
// must move it.
TEST(TextScreen, EveryVisibleChangeMovesTheVersion) {
  // The lambdas capture nothing, so they convert to plain function pointers. Writing back the
  // screen's own words must count as a change too, although the cells come out the same.
  const std::vector<std::pair<const char*, void (*)(TextScreen&)>> changes = {
      {"putChar", [](TextScreen& s) { s.putChar('x'); }},
      {"write", [](TextScreen& s) { s.write("x"); }},
      {"carriageReturn", [](TextScreen& s) { s.carriageReturn(); }},
      {"lineFeed", [](TextScreen& s) { s.lineFeed(); }},
      {"backspace", [](TextScreen& s) { s.backspace(); }},
      {"moveCursor", [](TextScreen& s) { s.moveCursor(3, 3); }},
      {"cursorVisible", [](TextScreen& s) { s.setCursorVisible(false); }},
      {"setCell", [](TextScreen& s) { s.setCell(2, 2, Cell{'y', 7}); }},
      {"putAt", [](TextScreen& s) { s.putAt(4, 4, "z", 7); }},
      {"fillRows", [](TextScreen& s) { s.fillRows(24, 25, 0x70); }},
      {"clearWindow", [](TextScreen& s) { s.clearWindow(); }},
      {"clearAll", [](TextScreen& s) { s.clearAll(); }},
      {"clearToEndOfLine", [](TextScreen& s) { s.clearToEndOfLine(); }},
      {"scrollWindowUp", [](TextScreen& s) { s.scrollWindowUp(); }},
      {"ringBell", [](TextScreen& s) { s.ringBell(); }},
      {"setWords", [](TextScreen& s) { s.setWords(s.words()); }},
  };
  for (const auto& [name, change] : changes) {
    // A fresh screen for each entry, so that no change is credited with the movement of an earlier
    // one.
    TextScreen s;
    const uint64_t before = s.version();
    change(s);
    EXPECT_GT(s.version(), before) << name;
  }
}

}  // namespace
}  // namespace grapplon::platform
