// clearScreen, clearToEol, drawBox and saveScreen: the caller's bytes, and the cells of
// the local screen (the box shadow is read back from them).
#include "display/screen_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "display/display.h"
#include "support/bytes.h"
#include "support/display_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

using display::BoxStyle;
using display::clearScreen;
using display::clearToEol;
using display::drawBox;

const std::string R = "\x1b[0m";
std::string C(std::string_view front, std::string_view back = "40m") { return colour(front, back); }
// The box characters lie above 127, so they are given as int codes and cast one by one. A braced
// list of char could not hold such constants where char is signed.
std::string chars(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}
std::string times(int code, int n) { return std::string(n, static_cast<char>(code)); }

// Rows and columns of the console model count from 1, as in the box options, so the same numbers
// serve for drawing and for reading back.
int fg(const DisplaySession& t, int r, int c) {
  return platform::attributeForeground(t.console.screen().cell(r, c).attr);
}

TEST(ClearScreen, BackgroundsAreFolded) {
  // A background is reduced to its remainder by 8: 9 and 17 give 1 (blue, 44m), 28 gives 4 (red,
  // 41m), 31 gives 7 and 40 gives 0. The colour must come before the erase, because a terminal may
  // fill the erased cells with the current background.
  struct Case {
    int background;
    const char* back;
  } cases[] = {{9, "44m"},  {40, "40m"}, {0, "40m"},  {4, "41m"},
               {17, "44m"}, {28, "41m"}, {31, "47m"}, {32, "40m"}};
  for (const auto& c : cases) {
    DisplaySession t;
    // The cursor starts away from home, so finding it at 1,1 afterwards proves that clearScreen
    // reset the tracked position.
    t.ctx.display.cursorRow = 12;
    t.ctx.display.cursorCol = 30;
    clearScreen(t.ctx, c.background);
    EXPECT_SENT(t.line.sent(), C("[1;37;", c.back) + "\x1b[2J") << c.background;
    EXPECT_EQ(t.ctx.display.cursorRow, 1);
    EXPECT_EQ(t.ctx.display.cursorCol, 1);
  }
}

TEST(ClearScreen, CallerScreenIsBlankInTheBackground) {
#ifndef GRAPPLON_HAVE_VTERM
  GTEST_SKIP() << "libvterm not available";
#else
  DisplaySession t;
  display::displayText(t.ctx, "old text", {.row = 5, .column = 1});
  clearScreen(t.ctx, 9);
  display::displayText(t.ctx, "new", {.foreground = 14, .background = 1});
  VtermScreen vt;
  // The whole stream is replayed, old text included, so row 5 is empty just because the erase
  // arrived after it. Cell 10,40 was never written to and shows the background left by the erase,
  // while "new" lands in row 1 because the cursor went home.
  vt.feed(t.line.sent());
  EXPECT_EQ(vt.row(5), "");
  EXPECT_EQ(vt.row(1), "new");
  EXPECT_EQ(vt.background(10, 40), 1);
  EXPECT_EQ(vt.foreground(1, 1), 14);
#endif
}

TEST(ClearScreen, PlainCallerGetsAFormFeedAndTheLocalScreenIsCleared) {
  DisplaySession t({.ansi = false});
  display::displayText(t.ctx, "old text", {.row = 5, .column = 1});
  // Drops the bytes of the text above, so that the comparison below sees the form feed alone.
  t.line.take();
  clearScreen(t.ctx, 1);
  EXPECT_SENT(t.line.sent(), "\x0c");
  EXPECT_EQ(t.screenText(5), "");
  // The status block is drawn again.
  EXPECT_NE(t.screenText(24).find("Joe Caller"), std::string::npos);
}

TEST(ClearScreen, LocalModeSendsNothing) {
  DisplaySession t({.local = true});
  clearScreen(t.ctx, 0);
  EXPECT_EQ(t.line.sent(), "");
  // The help reminder in row 25 shows that the status block is redrawn in local mode too, although
  // no bytes go out.
  EXPECT_NE(t.screenText(25).find("HOME=Help"), std::string::npos);
}

TEST(ClearScreen, AnsiLocalScreen) {
  DisplaySession t;
  display::displayText(t.ctx, "old text", {.row = 5, .column = 1});
  clearScreen(t.ctx, 0);
  EXPECT_EQ(t.screenText(5), "");
  EXPECT_NE(t.screenText(24).find("Joe Caller"), std::string::npos);
  // Redrawing the status block writes to rows 24 and 25, so the local cursor has to be brought
  // back to the caller's window afterwards.
  EXPECT_EQ(t.console.screen().cursorRow(), 1);
  EXPECT_EQ(t.console.screen().cursorCol(), 1);
}

TEST(ClearToEol, PositionsClearsAndPositionsAgain) {
  DisplaySession t;
  t.ctx.display.cursorRow = 3;
  t.ctx.display.cursorCol = 3;
  clearToEol(t.ctx, {.row = 5, .column = 10, .background = 1});
  // The positioning bytes with an empty black stretch and a reset appear twice. Between them stand
  // the wanted background and the erase to the end of the line, in that order so that the erased
  // part takes the background. The second copy ends with a reset, so the blue does not leak into
  // later text.
  const std::string home = at(5, 10) + C("[0;30;") + R;
  EXPECT_SENT(t.line.sent(), home + C("[1;37;", "44m") + "\x1b[0K" + home);
  EXPECT_EQ(t.ctx.display.cursorRow, 5);
  EXPECT_EQ(t.ctx.display.cursorCol, 10);
}

TEST(ClearToEol, OutsideTheCallerScreenDoesNothing) {
  // The caller's screen ends at row 23 and column 80. Row 24 is therefore already outside,
  // although it exists on the local screen, and 0 is outside because counting starts at 1.
  struct Case {
    int row, col;
  } cases[] = {{24, 1}, {0, 1}, {25, 5}, {5, 0}, {5, 81}};
  for (const auto& c : cases) {
    DisplaySession t;
    t.ctx.display.cursorRow = 4;
    t.ctx.display.cursorCol = 7;
    // Text in the status row would be lost if a call for row 24 reached the local screen, so its
    // survival is checked together with the unmoved cursor.
    t.console.screen().putAt(24, 1, "status", 0x70);
    clearToEol(t.ctx, {.row = c.row, .column = c.col});
    EXPECT_EQ(t.line.sent(), "") << c.row << "," << c.col;
    EXPECT_EQ(t.ctx.display.cursorRow, 4);
    EXPECT_EQ(t.ctx.display.cursorCol, 7);
    EXPECT_EQ(t.screenText(24), "status");
  }
}

TEST(ClearToEol, PlainCallerGetsNothing) {
  DisplaySession t({.ansi = false});
  clearToEol(t.ctx, {.row = 5, .column = 10});
  EXPECT_EQ(t.line.sent(), "");
  // A caller without ANSI gets no bytes, but the tracked cursor still moves to the requested
  // place. That differs from a position outside the screen, which leaves it alone.
  EXPECT_EQ(t.ctx.display.cursorRow, 5);
  EXPECT_EQ(t.ctx.display.cursorCol, 10);
}

TEST(ClearToEol, LocalLineClearedWithoutScrolling) {
  DisplaySession t;
  // Rows 22 and 23 are filled to the last column. Clearing row 23 by writing blanks through column
  // 80 could scroll the window and push row 22 up, so both rows are compared whole: 80 letters
  // above, and the 10 in front of column 11 below.
  display::displayText(t.ctx, std::string(80, 'a'), {.row = 22, .column = 1});
  display::displayText(t.ctx, std::string(80, 'b'), {.row = 23, .column = 1});
  clearToEol(t.ctx, {.row = 23, .column = 11});
  EXPECT_EQ(t.screenText(22), std::string(80, 'a'));
  EXPECT_EQ(t.screenText(23), std::string(10, 'b'));
  EXPECT_EQ(t.console.screen().cursorRow(), 23);
  EXPECT_EQ(t.console.screen().cursorCol(), 11);
}

// The box of the usual frame: rows 10-20, columns 10-70, light blue single lines, filled
// with blanks in dark grey, black shadow.
void usualBox(display::DisplayContext& ctx, int shadow = 0) {
  // The shadow value is the background colour of the shadow: 0 is black and 1 is blue. The value 8
  // used by several tests draws none.
  drawBox(ctx, {.top = 10,
                .left = 10,
                .bottom = 20,
                .right = 70,
                .borderForeground = 9,
                .fillForeground = 8,
                .shadow = shadow});
}

TEST(DrawBox, FrameAndFillToAnAnsiCaller) {
  DisplaySession t;
  usualBox(t.ctx, 8);  // no shadow
  const std::string border = C("[1;34;");
  // Columns 10 to 70 leave 70 - 10 - 1 = 59 cells between the corners. The frame is sent from top
  // to bottom, and an inside row goes out as left border, fill and right border, each with its own
  // position, colour and reset.
  std::string expected = at(10, 10) + border + chars({218}) + times(196, 59) + chars({191}) + R;
  for (int y = 11; y <= 19; ++y)
    expected += at(y, 10) + border + chars({179}) + R + at(y, 11) + C("[1;30;") + std::string(59, ' ') + R +
                at(y, 70) + border + chars({179}) + R;
  expected += at(20, 10) + border + chars({192}) + times(196, 59) + chars({217}) + R;
  EXPECT_SENT(t.line.sent(), expected);
  // Filled: the local colour is left at the fill colours.
  EXPECT_EQ(t.console.screen().attribute(), platform::textAttribute(8, 0));
}

TEST(DrawBox, WhatTheCallerSees) {
#ifndef GRAPPLON_HAVE_VTERM
  GTEST_SKIP() << "libvterm not available";
#else
  DisplaySession t;
  drawBox(t.ctx, {.top = 2,
                  .left = 5,
                  .bottom = 6,
                  .right = 20,
                  .style = BoxStyle::doubleLines,
                  .borderForeground = 11,
                  .fillBackground = 4,
                  .shadow = 8,
                  .title = "Stats",
                  .titleForeground = 14,
                  .titleBackground = 1});
  VtermScreen vt;
  vt.feed(t.line.sent());
  // The inside is 14 wide. The title with a blank on each side takes 7 and its two brackets 2,
  // which leaves 5 horizontals: 2 on the left and the odd one with the right-hand 2. The four
  // leading blanks come from left = 5.
  EXPECT_EQ(vt.row(2), "    \u2554\u2550\u2550\u2561 Stats \u255E\u2550\u2550\u2550\u2557");
  EXPECT_EQ(vt.row(4), "    \u2551              \u2551");
  EXPECT_EQ(vt.row(6), "    \u255A" + std::string("\u2550\u2550\u2550\u2550\u2550\u2550\u2550") +
                           "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u255D");
  EXPECT_EQ(vt.foreground(2, 5), 11);
  // Column 11 is the "t" after the "S" of the title: corner in 5, horizontals in 6 and 7, bracket
  // in 8, blank in 9.
  EXPECT_EQ(vt.foreground(2, 11), 14);
  EXPECT_EQ(vt.background(2, 11), 1);
  EXPECT_EQ(vt.background(4, 10), 4);
#endif
}

TEST(DrawBox, ShadowReadBackFromTheLocalScreen) {
  DisplaySession t;
  usualBox(t.ctx);
  // The corners are checked first, because the shadow must lie outside the frame and leave it
  // whole. The shadow is offset by one row down and two columns to the right.
  EXPECT_EQ(t.console.screen().cell(10, 10).ch, 218);
  EXPECT_EQ(t.console.screen().cell(20, 70).ch, 217);
  EXPECT_EQ(fg(t, 10, 10), 9);
  EXPECT_EQ(fg(t, 15, 40), 8);
  // Down the right side, rows 11-20, and along row 21 from column 12 to 72: what was
  // there (blanks in white), darkened to dark grey on black.
  for (int r = 11; r <= 20; ++r)
    for (int c : {71, 72}) {
      EXPECT_EQ(t.console.screen().cell(r, c).attr, platform::textAttribute(8, 0)) << r << "," << c;
    }
  for (int c = 12; c <= 72; ++c)
    EXPECT_EQ(t.console.screen().cell(21, c).attr, platform::textAttribute(8, 0)) << c;
  // Nothing outside it.
  for (auto [r, c] : {std::pair{10, 71}, {10, 72}, {21, 11}, {21, 73}, {22, 12}, {11, 73}})
    EXPECT_EQ(t.console.screen().cell(r, c).attr, 0x07) << r << "," << c;
  // The caller gets the same shadow: the right-hand segment of row 11 follows its frame.
  EXPECT_NE(
      t.line.sent().find(at(11, 70) + C("[1;34;") + chars({179}) + R + at(11, 71) + C("[1;30;") + "  " + R),
      std::string::npos);
  // The bottom shadow goes out as one piece from column 12 to 72, which makes 61 blanks. They are
  // the characters read from the local screen, sent again in the shadow colour.
  EXPECT_NE(t.line.sent().find(at(21, 12) + C("[1;30;") + std::string(61, ' ') + R), std::string::npos);
}

TEST(DrawBox, ShadowDarkensWhatLiesUnderIt) {
  DisplaySession t;
  // Two brightness cases lie where the shadow will fall. Bright red 12 is lowered by 8 to dark red
  // 4, while magenta 5 has no darker partner and becomes dark grey 8.
  display::displayText(t.ctx, "XY", {.foreground = 12, .row = 12, .column = 71});
  display::displayText(t.ctx, "Q", {.foreground = 5, .row = 21, .column = 72});
  // The setup text is dropped from the line, so a later match for "XY" can come from the shadow
  // alone and not from the first display.
  t.line.take();
  usualBox(t.ctx, 1);
  // The shadow changes colours but keeps characters: columns 71 and 72 are offsets 70 and 71 in
  // the row string.
  EXPECT_EQ(t.screenRow(12).substr(70, 2), "XY");
  EXPECT_EQ(t.console.screen().cell(12, 71).attr, platform::textAttribute(4, 1));
  EXPECT_EQ(t.console.screen().cell(12, 72).attr, platform::textAttribute(4, 1));
  // Row 21: the colour of the last cell read (magenta 5, below 9) gives dark grey.
  EXPECT_EQ(t.console.screen().cell(21, 72).ch, 'Q');
  EXPECT_EQ(t.console.screen().cell(21, 40).attr, platform::textAttribute(8, 1));
  // The caller is sent the covered characters again in dark red on blue, since a terminal cannot
  // recolour a cell without rewriting it.
  EXPECT_NE(t.line.sent().find(at(12, 71) + C("[0;31;", "44m") + "XY" + R), std::string::npos);
}

TEST(DrawBox, ShadowStopsAtTheScreenEdges) {
  DisplaySession t;
  // Row 24 is filled in a distinct colour, so a shadow drawn below the box would change it. With
  // the usual offset that shadow would start at column 72, and column 75 is therefore one of the
  // cells checked.
  t.console.screen().putAt(24, 1, std::string(80, 's'), 0x70);
  drawBox(t.ctx, {.top = 20,
                  .left = 70,
                  .bottom = 23,
                  .right = 79,
                  .style = BoxStyle::doubleLines,
                  .borderForeground = 15,
                  .borderBackground = 1,
                  .shadow = 0});
  // Only column 80 lies to the right of the frame; the row below the box is the status
  // block, which the caller's screen does not have.
  EXPECT_EQ(t.console.screen().cell(21, 80).attr, platform::textAttribute(8, 0));
  EXPECT_EQ(t.screenRow(24), std::string(80, 's'));
  EXPECT_EQ(t.console.screen().cell(24, 75).attr, 0x70);
  // The bottom border lies in the last row of the caller's window and must still be there after
  // the drawing, which also shows that nothing scrolled.
  EXPECT_EQ(t.console.screen().cell(23, 70).ch, 200);
  EXPECT_EQ(t.console.screen().cell(23, 72).ch, 205);
}

// The top line of a box as a caller without ANSI gets it (the local screen shows it too).
std::string topLine(int width, std::string_view title) {
  // Without ANSI the bytes carry no positions or colours, so the line is read from the local
  // screen. The right edge is width + 2, which makes width the number of cells between the two
  // corners.
  DisplaySession t({.ansi = false});
  drawBox(t.ctx, {.top = 1,
                  .left = 1,
                  .bottom = 3,
                  .right = width + 2,
                  .borderForeground = 15,
                  .shadow = 8,
                  .title = title,
                  .titleForeground = 14});
  return t.screenText(1);
}

TEST(DrawBox, Titles) {
  // A title needs its length plus 4 cells for two blanks and two brackets. Seventeen characters
  // need 21 of the 20 cells, so the title is left out and a plain line is drawn; sixteen need
  // exactly 20 and leave no horizontals.
  EXPECT_EQ(topLine(20, "seventeen chars!!"), chars({218}) + times(196, 20) + chars({191}));
  EXPECT_EQ(topLine(20, "sixteen chars!!!"), chars({218, 180}) + " sixteen chars!!! " + chars({195, 191}));
  // d = 11 - 6 = 5, v = 1: one horizontal on the left, two on the right.
  EXPECT_EQ(topLine(11, "ABCD"), chars({218, 196, 180}) + " ABCD " + chars({195, 196, 196, 191}));
  // One cell more than the case above gives 12 - 6 = 6, less 2 brackets is 4, so both sides get
  // two horizontals.
  EXPECT_EQ(topLine(12, "ABCD"), chars({218, 196, 196, 180}) + " ABCD " + chars({195, 196, 196, 191}));
  // An empty title gives an unbroken line, not a pair of brackets round two blanks.
  EXPECT_EQ(topLine(11, ""), chars({218}) + times(196, 11) + chars({191}));
}

TEST(DrawBox, TitleInItsOwnColours) {
  DisplaySession t;
  drawBox(t.ctx, {.top = 1,
                  .left = 1,
                  .bottom = 3,
                  .right = 13,
                  .style = BoxStyle::doubleHorizontal,
                  .borderForeground = 15,
                  .shadow = 8,
                  .title = "ABCD",
                  .titleForeground = 14,
                  .titleBackground = 4});
  // The top line is sent in three pieces because the title has colours of its own. Columns 1 to 3
  // are border, the six title cells with their blanks fill 4 to 9 on red, and the border resumes
  // at column 10.
  const std::string expected = at(1, 1) + C("[1;37;") + chars({213, 205, 181}) + R + at(1, 4) +
                               C("[1;33;", "41m") + " ABCD " + R + at(1, 10) + C("[1;37;") +
                               chars({198, 205, 205, 184}) + R;
  // Just the beginning is compared, since the inside and bottom rows of the box follow in the same
  // stream.
  EXPECT_SENT(t.line.sent().substr(0, expected.size()), expected);
}

TEST(DrawBox, EveryStyle) {
  struct Case {
    BoxStyle style;
    std::initializer_list<int> top, middle, bottom;
  } cases[] = {
      {BoxStyle::single, {218, 196, 191}, {179, ' ', 179}, {192, 196, 217}},
      {BoxStyle::doubleLines, {201, 205, 187}, {186, ' ', 186}, {200, 205, 188}},
      {BoxStyle::doubleVertical, {214, 196, 183}, {186, ' ', 186}, {211, 196, 189}},
      {BoxStyle::doubleHorizontal, {213, 205, 184}, {179, ' ', 179}, {212, 205, 190}},
  };
  // The box is three columns wide and three rows high, so three characters per row show both
  // corners, one horizontal and the untouched inside cell.
  for (const auto& c : cases) {
    DisplaySession t({.ansi = false});
    drawBox(t.ctx, {.top = 2,
                    .left = 5,
                    .bottom = 4,
                    .right = 7,
                    .style = c.style,
                    .borderForeground = 15,
                    .shadow = 8});
    EXPECT_EQ(t.screenRow(2).substr(4, 3), chars(c.top)) << static_cast<int>(c.style);
    EXPECT_EQ(t.screenRow(3).substr(4, 3), chars(c.middle)) << static_cast<int>(c.style);
    EXPECT_EQ(t.screenRow(4).substr(4, 3), chars(c.bottom)) << static_cast<int>(c.style);
  }
  DisplaySession t;
  // The cast produces values that match none of the four styles, so drawBox itself has to refuse
  // them at run time. The numbers 0 and 5 both lead to std::invalid_argument.
  const auto styled = [](int style) {
    return display::BoxOptions{.top = 2,
                               .left = 5,
                               .bottom = 4,
                               .right = 7,
                               .style = static_cast<BoxStyle>(style),
                               .borderForeground = 15,
                               .shadow = 8};
  };
  EXPECT_THROW(drawBox(t.ctx, styled(5)), std::invalid_argument);
  EXPECT_THROW(drawBox(t.ctx, styled(0)), std::invalid_argument);
}

TEST(DrawBox, FillCharacterAndUnfilledInside) {
  DisplaySession t({.ansi = false});
  // The "z" sits in the single inside cell, so it tells a filled box from one whose inside was
  // skipped.
  t.console.screen().putAt(3, 6, "z", 0x07);
  drawBox(t.ctx, {.top = 2,
                  .left = 5,
                  .bottom = 4,
                  .right = 7,
                  .borderForeground = 15,
                  .fillBackground = 1,
                  .fillChar = 177,
                  .shadow = 8});
  EXPECT_EQ(t.console.screen().cell(3, 6).ch, 177);

  // The second box differs just in having no fill background. A fill character alone does not
  // cause filling; a fill colour has to be given too.
  DisplaySession u({.ansi = false});
  u.console.screen().putAt(3, 6, "z", 0x07);
  drawBox(
      u.ctx,
      {.top = 2, .left = 5, .bottom = 4, .right = 7, .borderForeground = 15, .fillChar = 177, .shadow = 8});
  EXPECT_EQ(u.console.screen().cell(3, 6).ch, 'z');  // not filled: the inside is left alone
}

TEST(SaveScreen, CopiesEveryCellAsAWord) {
  DisplaySession t;
  t.console.screen().putAt(1, 1, "A", platform::textAttribute(14, 1));
  t.console.screen().putAt(25, 80, "Z", platform::textAttribute(0, 7));
  t.console.screen().putAt(13, 41, "m", platform::textAttribute(16, 4));
  // The copy runs row by row, so cell (row, column) is at (row - 1) * 80 + column - 1: 13,41 is
  // word 1000 and the last cell is word 1999.
  auto saved = display::saveScreen(t.ctx);
  EXPECT_EQ(saved[0], 'A' | (0x1E << 8));
  EXPECT_EQ(saved[1999], 'Z' | (0x70 << 8));
  // The low byte holds the character and the high byte the attribute. Foreground 16 is black with
  // the blink bit, so on red it gives 0x80 + 0x40 = 0xC0.
  EXPECT_EQ(saved[12 * 80 + 40], 'm' | (0xC0 << 8));
  EXPECT_EQ(saved[1], ' ' | (0x07 << 8));
}

}  // namespace
}  // namespace grapplon::testing
