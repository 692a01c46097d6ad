// The sysop's status and help blocks, cell by cell on the console model, and the time
// every status update keeps.
#include "display/status_line.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "support/display_session.h"

namespace grapplon::testing {
namespace {

using display::drawStatusLine;
using display::toggleHelpLine;

// The high digit is the background and the low one the foreground: 7 and 0 here, 4 and 14 in the
// next constant.
constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;

// An 80-column row of blanks with texts placed at their columns.
struct Row {
  std::string text = std::string(80, ' ');
  Row& put(int col, std::string_view s) {
    // The text replaces as many characters as it has, so the row stays 80 long as long as the text
    // ends by column 80; beyond that it would grow and match no screen row. Returning the row
    // allows several placements in one expression.
    text.replace(col - 1, s.size(), s);
    return *this;
  }
};

std::string field(const DisplaySession& t, int row, int col, int length) {
  return t.screenRow(row).substr(col - 1, length);
}

// A status update as the door makes one: the time kept, then the block drawn.
void statusUpdate(DisplaySession& t) {
  // The time must be kept first, because drawing shows the stored minutes and does not work them
  // out.
  display::keepTimeAccount(t.ctx);
  drawStatusLine(t.ctx);
}

TEST(StatusLine, BlockOfAnAnsiCaller) {
  DisplaySession t;
  // A position unlike any the block leaves behind, so the checks at the end prove that the cursor
  // was restored.
  t.ctx.display.cursorRow = 7;
  t.ctx.display.cursorCol = 12;
  drawStatusLine(t.ctx);

  Row top;
  top.put(1, "1 (38400) Joe Caller").put(26, "Quillhaven's Grapplon 2.0.0").put(71, "  0").put(75, "10:00");
  Row bottom;
  // The first letter of the bottom row depends on AnsiOn: "G" here, and "A" for the caller with it
  // switched off in a later test.
  bottom.put(1, "G").put(3, "(03-14-96)").put(15, "Sec(0)=10").put(27, "Times On= 1   Up:Dn=0:0");
  bottom.put(60, "HOME=Help").put(71, " 60").put(75, "10:00");
  EXPECT_EQ(t.screenRow(24), top.text);
  EXPECT_EQ(t.screenRow(25), bottom.text);

  const auto& s = t.console.screen();
  for (int c = 1; c <= 80; ++c) {
    // The first two columns hold the node number and keep their red background even when the
    // number has a single digit.
    EXPECT_EQ(s.cell(24, c).attr, c <= 2 ? kYellowOnRed : kBlackOnWhite) << c;
    EXPECT_EQ(s.cell(25, c).attr, kBlackOnWhite) << c;
  }
  // Back to the caller's window, colour and cursor.
  EXPECT_EQ(s.windowTop(), 1);
  // Drawing the block needs rows 24 and 25, so the window must be narrowed to 23 rows again
  // afterwards. Otherwise the caller's text could run into the status block.
  EXPECT_EQ(s.windowBottom(), 23);
  EXPECT_EQ(s.attribute(), platform::textAttribute(15, 0));
  EXPECT_EQ(s.cursorRow(), 7);
  EXPECT_EQ(s.cursorCol(), 12);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(t.line.sent(), "");
}

TEST(StatusLine, MinutesEndInColumn73) {
  struct Case {
    int minutes;
    const char* shown;  // columns 69-73
  } cases[] = {{0, "    0"},    {5, "    5"},    {999, "  999"},
               {1000, " 1000"}, {9999, " 9999"}, {12000, "12000"}};
  for (const auto& c : cases) {
    // For 999 minutes the logon is 600 - 999 + 1440 = 1041. Counting back from minute 600 gives
    // -441, and adding a day gives 999 again.
    DisplaySession t;
    // At 10:00 (minute 600): used = 600 - logon, plus a day when negative.
    t.ctx.session.LogonMinute =
        static_cast<int16_t>(600 - c.minutes % 1440 + (c.minutes % 1440 > 600 ? 1440 : 0));
    t.ctx.session.MinutesLeft = static_cast<int16_t>(c.minutes);
    statusUpdate(t);
    // Times of day cannot tell how many days have passed, so used minutes can be checked just
    // below 1440. The minutes left come straight from MinutesLeft and are checked in each case.
    if (c.minutes < 1440) {
      EXPECT_EQ(t.ctx.session.MinutesUsed, c.minutes);
      EXPECT_EQ(field(t, 24, 69, 5), c.shown) << c.minutes;
    }
    EXPECT_EQ(t.ctx.session.MinutesLeftNow, c.minutes);
    EXPECT_EQ(field(t, 25, 69, 5), c.shown) << c.minutes;
    // Column 74 separates the minutes from the clock and has to stay blank even when five digits
    // fill the field.
    EXPECT_EQ(field(t, 25, 74, 1), " ");
  }
}

TEST(StatusLine, TimesOnFormats) {
  // A single digit is padded to two places and followed by three blanks, longer numbers by two, so
  // "Up:Dn" starts one column further on for 7 than for 42. From 1000 on a comma separates the
  // thousands.
  struct Case {
    int timesOn;
    const char* shown;
  } cases[] = {{7, "Times On= 7   Up:Dn=3:12"},       {0, "Times On= 0   Up:Dn=3:12"},
               {42, "Times On=42  Up:Dn=3:12"},       {100, "Times On=100  Up:Dn=3:12"},
               {999, "Times On=999  Up:Dn=3:12"},     {1000, "Times On=1,000  Up:Dn=3:12"},
               {9999, "Times On=9,999  Up:Dn=3:12"},  {10000, "Times On=10,000  Up:Dn=3:12"},
               {32767, "Times On=32,767  Up:Dn=3:12"}};
  for (const auto& c : cases) {
    DisplaySession t;
    t.ctx.session.TimesOn = static_cast<int16_t>(c.timesOn);
    t.ctx.session.Uploads = 3;
    t.ctx.session.Downloads = 12;
    drawStatusLine(t.ctx);
    const std::string shown = c.shown;
    EXPECT_EQ(field(t, 25, 27, static_cast<int>(shown.size()) + 1), shown + " ") << c.timesOn;
  }
}

TEST(StatusLine, TimeAccountingAcrossMidnight) {
  DisplaySession t;
  // One minute past midnight is minute 1. In the door that makes 1 - 1438 + 1440 = 3 minutes,
  // since logon 1 - 1430 + 1440 = 11, and 60 - 3 = 57 are left.
  t.clock.set(0, 1, 0);
  auto& s = t.ctx.session;
  s.DoorStartMinute = 23 * 60 + 58;
  s.LogonMinute = 23 * 60 + 50;
  // The displayed logon time is a separate text and not derived from LogonMinute, so both are set
  // to agree.
  s.LogonTime = "23:50";
  statusUpdate(t);
  EXPECT_EQ(s.MinutesInDoor, 3);
  EXPECT_EQ(s.MinutesUsed, 11);
  EXPECT_EQ(s.MinutesLeftNow, 57);
  EXPECT_EQ(field(t, 24, 71, 9), " 11 23:50");
  EXPECT_EQ(field(t, 25, 71, 9), " 57 00:01");
}

TEST(StatusLine, MinutesLeftCountTheSysopsAdjustment) {
  DisplaySession t;
  t.clock.set(10, 20, 30);
  auto& s = t.ctx.session;
  // The adjustment is subtracted: 60 - 20 - (-5) = 45. With 100 the result would be -60, which is
  // held at 0. The 30 seconds on the clock do not count as a minute.
  s.TimeAdjust = -5;
  statusUpdate(t);
  EXPECT_EQ(s.MinutesInDoor, 20);
  EXPECT_EQ(s.MinutesLeftNow, 45);
  s.TimeAdjust = 100;
  statusUpdate(t);
  EXPECT_EQ(s.MinutesLeftNow, 0);
  EXPECT_EQ(field(t, 25, 71, 3), "  0");
}

TEST(StatusLine, WithoutLocalDisplayOnlyTheTimesChange) {
  DisplaySession t({.localDisplay = false});
  t.clock.set(10, 15, 0);
  statusUpdate(t);
  EXPECT_EQ(t.ctx.session.MinutesInDoor, 15);
  EXPECT_EQ(t.ctx.session.MinutesUsed, 15);
  EXPECT_EQ(t.ctx.session.MinutesLeftNow, 45);
  EXPECT_EQ(t.screenText(24), "");
  EXPECT_EQ(t.screenText(25), "");
  // An untouched cell still has the default attribute; blank text alone would also match a block
  // drawn with empty fields.
  EXPECT_EQ(t.console.screen().cell(24, 1).attr, 0x07);
}

TEST(StatusLine, DrawingAloneShowsTheTimeAsLastKept) {
  DisplaySession t;
  t.clock.set(10, 20, 0);
  drawStatusLine(t.ctx);
  EXPECT_EQ(t.ctx.session.MinutesInDoor, 0);
  EXPECT_EQ(t.ctx.session.MinutesUsed, 0);
  EXPECT_EQ(t.ctx.session.MinutesLeftNow, 60);
  EXPECT_EQ(field(t, 24, 71, 3), "  0");
  // The clock in the bottom row is read at drawing time and already shows 10:20, while the minutes
  // beside it are still the stored ones.
  EXPECT_EQ(field(t, 25, 71, 9), " 60 10:20");
  statusUpdate(t);
  EXPECT_EQ(field(t, 24, 71, 3), " 20");
  EXPECT_EQ(field(t, 25, 71, 9), " 40 10:20");
}

TEST(StatusLine, ErrorCorrectionMarkOnlyOnACallerLine) {
  struct Case {
    bool local, corrected;
    const char* shown;
  } cases[] = {{false, true, "1 (38400E) Joe Caller"},
               {false, false, "1 (38400) Joe Caller"},
               {true, true, "1 (LOCAL) Joe Caller"},
               {true, false, "1 (LOCAL) Joe Caller"}};
  for (const auto& c : cases) {
    DisplaySession t({.local = c.local});
    t.ctx.session.ErrorCorrected = c.corrected;
    drawStatusLine(t.ctx);
    // The text is padded to 22 columns before comparing, so leftovers behind a shorter form such
    // as "(LOCAL)" would show up.
    EXPECT_EQ(field(t, 24, 1, 22), std::string(c.shown).append(22 - std::string(c.shown).size(), ' '));
  }
}

TEST(StatusLine, NodeNumbersAndTitleBesideALongName) {
  DisplaySession t({.userName = "Bartholomew Maximilian Featherstonehaugh"});
  // A two-digit node takes both coloured columns, so the bracket follows directly in column 3. A
  // single digit leaves a blank there.
  t.ctx.session.NodeNumber = 12;
  t.ctx.session.AnsiOn = false;
  drawStatusLine(t.ctx);
  // "12(38400) " + 40 characters end in column 50; the title starts two further on.
  EXPECT_EQ(field(t, 24, 1, 12), "12(38400) Ba");
  EXPECT_EQ(t.console.screen().cell(24, 3).attr, kBlackOnWhite);
  // The title usually starts in column 26; the long name pushes it to column 53 instead of being
  // overwritten or cut.
  EXPECT_EQ(field(t, 24, 51, 3), "  Q");
  EXPECT_EQ(field(t, 25, 1, 2), "A ");
}

TEST(StatusLine, SysopNextBlinksForPcboard) {
  DisplaySession t;
  t.ctx.session.DropFileKind = session::kPcboardSys;
  t.ctx.session.SysopNext = "S";
  drawStatusLine(t.ctx);
  EXPECT_EQ(t.console.screen().cell(24, 74).ch, 'S');
  // Foreground 16 stands for blinking black, so the letter blinks on the same white as the cells
  // around it, and its neighbour in column 75 stays steady.
  EXPECT_EQ(t.console.screen().cell(24, 74).attr, platform::textAttribute(16, 7));
  EXPECT_EQ(t.console.screen().cell(24, 75).attr, kBlackOnWhite);

  // The same letter with the session's default drop file kind leaves column 74 blank, so the kind
  // decides as well as SysopNext.
  DisplaySession other;
  other.ctx.session.SysopNext = "S";
  drawStatusLine(other.ctx);
  EXPECT_EQ(other.console.screen().cell(24, 74).ch, ' ');
}

// The help texts with #, $, & and ! standing for the up, down, right and left arrows.
std::string arrows(std::string_view text) {
  std::string s(text);
  // One character replaces one, so the columns counted in the plain text remain right after the
  // exchange.
  for (char& c : s) {
    if (c == '#') c = platform::cp437::kArrowUp;
    if (c == '$') c = platform::cp437::kArrowDown;
    if (c == '&') c = platform::cp437::kArrowRight;
    if (c == '!') c = platform::cp437::kArrowLeft;
  }
  return s;
}

TEST(HelpLine, HomeSwapsTheBlocksBackAndForth) {
  DisplaySession t;
  t.ctx.session.PageBell = true;
  t.ctx.display.cursorRow = 9;
  t.ctx.display.cursorCol = 4;
  drawStatusLine(t.ctx);
  // Both rows are kept before the first toggle, so the second one can be checked to bring back the
  // identical status block.
  const std::string status24 = t.screenRow(24), status25 = t.screenRow(25);

  toggleHelpLine(t.ctx);
  EXPECT_TRUE(t.ctx.display.helpLineShown);
  Row top;
  top.put(1, "1 " + arrows(" # = Add Time     $ = Subtract Time     & = Add Level     ! = Subtract Level "));
  EXPECT_EQ(t.screenRow(24), top.text);
  EXPECT_EQ(
      t.screenRow(25),
      Row().put(1, "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat").text);
  EXPECT_EQ(t.console.screen().cell(24, 2).attr, kYellowOnRed);
  EXPECT_EQ(t.console.screen().cell(24, 3).attr, kBlackOnWhite);
  EXPECT_EQ(t.console.screen().cell(25, 80).attr, kBlackOnWhite);
  EXPECT_EQ(t.console.screen().windowBottom(), 23);
  EXPECT_EQ(t.console.screen().cursorRow(), 9);
  EXPECT_EQ(t.console.screen().cursorCol(), 4);
  EXPECT_TRUE(t.console.screen().cursorVisible());

  toggleHelpLine(t.ctx);
  EXPECT_FALSE(t.ctx.display.helpLineShown);
  EXPECT_EQ(t.screenRow(24), status24);
  EXPECT_EQ(t.screenRow(25), status25);
}

TEST(HelpLine, PcboardKeysAndEveryToggle) {
  DisplaySession t;
  t.ctx.session.DropFileKind = session::kUsersSys;
  t.ctx.session.NodeNumber = 12;
  t.ctx.session.PrinterOn = true;
  t.ctx.session.CallerAlarm = true;
  toggleHelpLine(t.ctx);
  Row top;
  // The drop file kind selects a different top row with the two ALT keys, and the two-digit node
  // again leaves no blank in front of the text.
  top.put(1, "12" + arrows("ALT-N = NEXT   ALT-X = DOS    # = Time+   $ = Time-   & = Level+   ! = Level-"));
  EXPECT_EQ(t.screenRow(24), top.text);
  EXPECT_EQ(t.screenText(24).size(), 79u);
  // The three answers are read at their own columns because the toggles are independent: printer
  // on, page bell not set, caller alarm on.
  EXPECT_EQ(field(t, 25, 11, 3), "[Y]");
  EXPECT_EQ(field(t, 25, 23, 3), "[N]");
  EXPECT_EQ(field(t, 25, 46, 3), "[Y]");
}

TEST(HelpLine, StatusRedrawTakesTheHelpAway) {
  DisplaySession t;
  toggleHelpLine(t.ctx);
  // Drawing the status also clears the help flag. If the flag stayed set, the next toggle would
  // draw the status again and HOME would seem to do nothing.
  drawStatusLine(t.ctx);
  EXPECT_FALSE(t.ctx.display.helpLineShown);
  EXPECT_EQ(field(t, 25, 60, 9), "HOME=Help");
  // The next HOME shows the help again.
  toggleHelpLine(t.ctx);
  EXPECT_TRUE(t.ctx.display.helpLineShown);
  EXPECT_EQ(field(t, 25, 3, 8), "F3=Print");
}

TEST(HelpLine, WithoutLocalDisplayOnlyTheFlagChanges) {
  DisplaySession t({.localDisplay = false});
  // The flag changes without a drawing, so it stays in step with the number of key presses while
  // rows 24 and 25 remain empty.
  toggleHelpLine(t.ctx);
  EXPECT_TRUE(t.ctx.display.helpLineShown);
  EXPECT_EQ(t.screenText(24), "");
  toggleHelpLine(t.ctx);
  EXPECT_FALSE(t.ctx.display.helpLineShown);
  EXPECT_EQ(t.screenText(24), "");
}

}  // namespace
}  // namespace grapplon::testing
