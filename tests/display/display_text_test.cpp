// displayText, newLines and showLine in a whole session: the exact bytes the caller gets,
// what a real terminal shows of them, the tracked cursor, the local mirror, and the
// carrier watch taken on a send.
#include <gtest/gtest.h>

#include "display/display.h"
#include "support/bytes.h"
#include "support/display_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

using display::displayText;
using display::LineEnd;
using display::newLines;
using display::showLine;

const std::string R = "\x1b[0m";
// The front half carries the intensity or blink and the foreground, the back half the background
// and the closing "m"; 40 is black, the background of nearly every case below.
std::string C(std::string_view front, std::string_view back = "40m") { return colour(front, back); }

// The same table line is sent by three tests, so that the ANSI bytes, the plain bytes and the
// local screen can be compared for one input.
void brassKnuckle(display::DisplayContext& ctx) {
  displayText(ctx, " [^1^] Brass Knuckle",
              {.foreground = 3, .row = 5, .column = 1, .newLine = true, .markup = true});
}

TEST(DisplayText, TableLineToAnAnsiCaller) {
  DisplaySession t;
  brassKnuckle(t.ctx);
  // Colours are given in PC order and sent in ANSI order: 3 (cyan) becomes 36, and 12 (8 + 4,
  // light red) becomes bold 31. Each run is reset before the next colour starts, and the last
  // reset goes out ahead of the line break.
  EXPECT_SENT(t.line.sent(), at(5, 1) + C("[0;36;") + " [" + R + C("[1;31;") + "1" + R + C("[0;36;") +
                                 "] Brass Knuckle" + R + "\r\n");
  EXPECT_EQ(t.ctx.display.cursorRow, 6);
  EXPECT_EQ(t.ctx.display.cursorCol, 1);

#ifdef GRAPPLON_HAVE_VTERM
  VtermScreen vt;
  vt.feed(t.line.sent());
  EXPECT_EQ(vt.row(5), " [1] Brass Knuckle");
  EXPECT_EQ(vt.foreground(5, 2), 3);   // "["
  EXPECT_EQ(vt.foreground(5, 3), 12);  // the digit in light red
  EXPECT_EQ(vt.foreground(5, 4), 3);   // "]" back in cyan
  EXPECT_EQ(vt.cursorRow(), 6);
  EXPECT_EQ(vt.cursorCol(), 1);
#endif
}

TEST(DisplayText, TableLineToAPlainCaller) {
  DisplaySession t({.ansi = false});
  brassKnuckle(t.ctx);
  EXPECT_SENT(t.line.sent(), " [1] Brass Knuckle\r\n");
  // A plain caller gets no positioning, but the requested row 5 is still tracked, so the line
  // break leads to row 6 just as it does for an ANSI caller.
  EXPECT_EQ(t.ctx.display.cursorRow, 6);
  EXPECT_EQ(t.ctx.display.cursorCol, 1);
  // The plain form on the local screen, where the caller's cursor was.
  EXPECT_EQ(t.screenText(5), " [1] Brass Knuckle");
}

TEST(DisplayText, TableLineOnTheLocalScreen) {
  DisplaySession t;
  brassKnuckle(t.ctx);
  EXPECT_EQ(t.screenText(5), " [1] Brass Knuckle");
  const auto& s = t.console.screen();
  EXPECT_EQ(platform::attributeForeground(s.cell(5, 2).attr), 3);
  EXPECT_EQ(platform::attributeForeground(s.cell(5, 3).attr), 12);
  EXPECT_EQ(platform::attributeForeground(s.cell(5, 4).attr), 3);
  // Whatever colours the text used, the local screen is left at bright white on black.
  EXPECT_EQ(s.attribute(), platform::textAttribute(15, 0));
}

TEST(DisplayText, DarkAndBlinkingPairsOnARealTerminal) {
#ifndef GRAPPLON_HAVE_VTERM
  GTEST_SKIP() << "libvterm not available";
#else
  DisplaySession t;
  // A star before a pair picks the dark colour and a percent sign adds blinking. The markers take
  // no columns: the caller sees "a b c d", so b, c and d are the cells at columns 3, 5 and 7.
  displayText(t.ctx, "a *^b^ %^c^ d", {.foreground = 7, .row = 1, .column = 1, .markup = true});
  EXPECT_SENT(t.line.sent(), at(1, 1) + C("[0;37;") + "a " + R + C("[0;31;") + "b" + R + C("[0;37;") + " " +
                                 R + C("[1;31;") + C("[5;31;") + "c" + R + C("[0;37;") + " d" + R);
  VtermScreen vt;
  vt.feed(t.line.sent());
  EXPECT_EQ(vt.row(1), "a b c d");
  EXPECT_EQ(vt.foreground(1, 3), 4);
  EXPECT_FALSE(vt.blinking(1, 3));
  // The blink sequence follows the bold one without a reset between them, so the terminal keeps
  // the light red and adds the blinking.
  EXPECT_EQ(vt.foreground(1, 5), 12);
  EXPECT_TRUE(vt.blinking(1, 5));
  EXPECT_EQ(vt.foreground(1, 7), 7);
  EXPECT_FALSE(vt.blinking(1, 7));
#endif
}

TEST(DisplayText, ColourNotWantedSendsPositionTextAndReset) {
  DisplaySession t;
  // ANSI stays on here, so the position and the final reset are still sent; only the foreground,
  // background, blink and highlight drop out.
  t.ctx.session.ColorWanted = false;
  displayText(t.ctx, "Hello ^there^",
              {.foreground = 12, .background = 1, .blink = true, .row = 3, .column = 4, .markup = true});
  EXPECT_SENT(t.line.sent(), at(3, 4) + "Hello there" + R);
  // The pair marks are not counted: column 4 plus the 11 visible characters gives 15.
  EXPECT_EQ(t.ctx.display.cursorCol, 15);
}

TEST(DisplayText, Centring) {
  struct Case {
    int length;
    int column;
  } cases[] = {{20, 30}, {79, 1}, {80, 1}, {81, 7}, {78, 1}, {0, 40}};
  // On 80 columns, 20 characters start at (80 - 20) / 2 = 30. For 79 and 80 the half is 0, which
  // becomes column 1. A text of 81 cannot be centred and keeps the column it was given, 7.
  for (const auto& c : cases) {
    DisplaySession t;
    displayText(t.ctx, std::string(c.length, 'x'), {.row = 2, .column = 7, .centre = true, .markup = true});
    const std::string sent = t.line.sent();
    EXPECT_EQ(sent.substr(0, at(2, c.column).size()), at(2, c.column)) << c.length;
    // The tracked column stops at the right edge: 7 + 81 would be 88, but 80 is kept.
    EXPECT_EQ(t.ctx.display.cursorCol, std::min(c.column + c.length, 80)) << c.length;
  }
}

TEST(DisplayText, CentringCountsTheVisibleText) {
  DisplaySession t;
  // The raw string has 24 characters, which would centre at column 28; the 20 visible ones give
  // 30.
  displayText(t.ctx, "%*^" + std::string(20, 'x') + "^", {.row = 2, .centre = true, .markup = true});
  EXPECT_EQ(t.line.sent().substr(0, at(2, 30).size()), at(2, 30));
}

TEST(DisplayText, PositionsAreClampedToTheCallerScreen) {
  DisplaySession t;
  // The lowest row is 23 and the last column 80. A character written in column 80 leaves the
  // tracked cursor there instead of wrapping it.
  displayText(t.ctx, "x", {.row = 30, .column = 99});
  EXPECT_SENT(t.line.take(), at(23, 80) + C("[1;37;") + "x" + R);
  EXPECT_EQ(t.ctx.display.cursorCol, 80);
  displayText(t.ctx, "y", {.row = -4, .column = -1});
  EXPECT_SENT(t.line.take(), at(1, 1) + C("[1;37;") + "y" + R);
}

TEST(DisplayText, FollowsThePreviousText) {
  DisplaySession t;
  displayText(t.ctx, "abc", {.row = 4, .column = 10});
  // Drops the bytes of the first text, so the check below sees the second one alone.
  t.line.take();
  // With no row or column given, the text starts where the last one ended: 10 + 3 = 13.
  displayText(t.ctx, "de", {.foreground = 14});
  EXPECT_SENT(t.line.sent(), at(4, 13) + C("[1;33;") + "de" + R);
  EXPECT_EQ(t.ctx.display.cursorCol, 15);
}

TEST(DisplayText, BellGoesOnlyToTheCaller) {
  DisplaySession t({.ansi = false});
  displayText(t.ctx, "Ding", {.beep = true, .row = 1, .column = 1});
  EXPECT_SENT(t.line.sent(), "Ding\x07");
  // The bell byte follows the text on the line, but the local mirror must not ring.
  EXPECT_EQ(t.console.screen().bells(), 0u);
}

TEST(DisplayText, LetterCaseToTheCaller) {
  DisplaySession t({.ansi = false});
  displayText(t.ctx, "press @q@ to quit",
              {.row = 1, .column = 1, .letterCase = display::LetterCase::upper, .markup = true});
  EXPECT_SENT(t.line.sent(), "PRESS Q TO QUIT");
}

TEST(DisplayText, LocalModeSendsNothingButShowsLocally) {
  DisplaySession t({.ansi = false, .local = true});
  displayText(t.ctx, "Sysop only", {.beep = true, .row = 2, .column = 1, .newLine = true});
  EXPECT_EQ(t.line.sent(), "");
  EXPECT_EQ(t.screenText(2), "Sysop only");
  // The cursor is tracked even though nothing went to the line.
  EXPECT_EQ(t.ctx.display.cursorRow, 3);
}

TEST(DisplayText, LocalDisplayOffLeavesTheLocalScreen) {
  DisplaySession t({.ansi = false, .localDisplay = false});
  displayText(t.ctx, "Caller only", {.row = 2, .column = 1});
  EXPECT_SENT(t.line.sent(), "Caller only");
  EXPECT_EQ(t.screenText(2), "");
}

TEST(DisplayText, EchoRawShowsMarkupAsTypedWhereAsked) {
  DisplaySession t({.ansi = false});
  // With echoRaw a lone mark is shown as typed; the middle call, without it, takes the marks as a
  // pair and shows only "a".
  displayText(t.ctx, "^", {.row = 1, .column = 1, .markup = true, .echoRaw = true});
  displayText(t.ctx, "^a^", {.markup = true});
  displayText(t.ctx, "{b{", {.markup = true, .echoRaw = true});
  EXPECT_SENT(t.line.sent(), "^a{b{");
}

TEST(NewLines, EighteenBreaksFromRowTen) {
  DisplaySession t({.ansi = false});
  // The cursor is set directly, so the line holds nothing but what newLines sends.
  t.ctx.display.cursorRow = 10;
  t.ctx.display.cursorCol = 40;
  newLines(t.ctx, 18);
  EXPECT_EQ(t.ctx.display.cursorRow, 23);
  EXPECT_EQ(t.ctx.display.cursorCol, 1);
  // Thirteen breaks reach row 23; each of the five past it sends one more.
  std::string expected;
  for (int i = 0; i < 18 + 5; ++i) expected += "\r\n";
  EXPECT_SENT(t.line.sent(), expected);
}

TEST(NewLines, NothingBelowOneAndNothingToTheLineInLocalMode) {
  DisplaySession t({.ansi = false});
  t.ctx.display.cursorCol = 9;
  newLines(t.ctx, 0);
  newLines(t.ctx, -2);
  EXPECT_EQ(t.line.sent(), "");
  // A count below one must not even return the cursor to column 1.
  EXPECT_EQ(t.ctx.display.cursorCol, 9);

  DisplaySession local({.local = true});
  local.ctx.display.cursorRow = 23;
  newLines(local.ctx, 3);
  EXPECT_EQ(local.line.sent(), "");
  EXPECT_EQ(local.ctx.display.cursorRow, 23);
}

TEST(NewLines, TheLocalScreenScrollsWithTheCaller) {
  DisplaySession t({.ansi = false});
  displayText(t.ctx, "top line", {.row = 1, .column = 1, .newLine = true});
  // A line break on row 23 scrolls the local screen by one: the top line is lost and the bottom
  // line moves to row 22.
  displayText(t.ctx, "bottom line", {.row = 23, .column = 1, .newLine = true});
  EXPECT_EQ(t.screenText(1), "");
  EXPECT_EQ(t.screenText(22), "bottom line");
  EXPECT_EQ(t.screenText(23), "");
  EXPECT_EQ(t.console.screen().cursorRow(), 23);
}

TEST(ShowLine, LinesFollowOneAnother) {
  DisplaySession t({.ansi = false});
  showLine(t.ctx, "first ", 14, LineEnd::none, 1);
  // showLine reads markup without being asked to, and ends the line unless LineEnd::none is given.
  showLine(t.ctx, "^second^", 14);
  EXPECT_SENT(t.line.sent(), "first second\r\n");
}

TEST(ShowLine, ColoursAnAnsiLine) {
  DisplaySession t;
  // Background 4 is red in PC order, hence 41. The pair closes at the end of the text, yet the
  // line's own colour is still set again and reset with nothing between.
  showLine(t.ctx, "Ring @bell@", 10, LineEnd::none, 4);
  EXPECT_SENT(t.line.take(), at(1, 1) + C("[1;32;", "41m") + "Ring " + R + C("[1;36;", "41m") + "bell" + R +
                                 C("[1;32;", "41m") + R);
  showLine(t.ctx, "x", 10);
  // "Ring bell" fills columns 1 to 9, so the next text starts at column 10; the red background
  // does not carry over.
  EXPECT_SENT(t.line.take(), at(1, 10) + C("[1;32;") + "x" + R + "\r\n");
}

TEST(CarrierWatch, TakenOnceOnASendAfterAHangUp) {
  DisplaySession t({.ansi = false});
  int calls = 0;
  // Arming alone calls nothing; the handler runs on the first send after the hang-up.
  t.ctx.carrierWatchArmed = true;
  t.ctx.onCarrierLost = [&] {
    ++calls;
    // Carrier handling that itself shows something must not start over.
    displayText(t.ctx, "lost", {.newLine = true});
  };
  displayText(t.ctx, "before", {.row = 1, .column = 1});
  EXPECT_EQ(calls, 0);
  t.line.hangUp();
  displayText(t.ctx, "after", {});
  EXPECT_EQ(calls, 1);
  // The flag holds off a second call while the handler's own text is sent, and must be down again
  // afterwards or later sends would never report the loss.
  EXPECT_FALSE(t.ctx.display.takingCarrierSignal);
  // The mark stays, so the next step takes it again.
  newLines(t.ctx, 1);
  EXPECT_EQ(calls, 2);
}

TEST(CarrierWatch, NotTakenUnarmedOrInLocalMode) {
  DisplaySession t({.ansi = false});
  int calls = 0;
  t.ctx.onCarrierLost = [&] { ++calls; };
  // This session hung up but was never armed; the one below is armed but local. Both handlers add
  // to the same count, which must stay 0.
  t.line.hangUp();
  displayText(t.ctx, "x", {.newLine = true});
  EXPECT_EQ(calls, 0);

  DisplaySession local({.local = true});
  local.ctx.carrierWatchArmed = true;
  local.ctx.onCarrierLost = [&] { ++calls; };
  local.line.hangUp();
  displayText(local.ctx, "x", {.newLine = true});
  EXPECT_EQ(calls, 0);
}

TEST(CarrierWatch, AHandlerThatEndsTheSessionStopsTheOutput) {
  DisplaySession t({.ansi = false});
  struct Ended {};
  t.ctx.carrierWatchArmed = true;
  t.ctx.onCarrierLost = [] { throw Ended{}; };
  t.line.hangUp();
  EXPECT_THROW(displayText(t.ctx, "gone", {.row = 1, .column = 1, .newLine = true}), Ended);
  // The flag must also be cleared when the handler leaves by an exception.
  EXPECT_FALSE(t.ctx.display.takingCarrierSignal);
  EXPECT_EQ(t.ctx.display.cursorRow, 1);  // the line break never came
}

}  // namespace
}  // namespace grapplon::testing
