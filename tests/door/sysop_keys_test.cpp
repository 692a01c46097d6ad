// The sysop's keys at the local console while a caller waits at a question: time and
// level, the BBS toggles, the help block, the display, the caller sent back, the shell
// and the chat, and the caller's half-typed answer surviving both.
#include "door/sysop_keys.h"

#include <gtest/gtest.h>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "display/status_line.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door_fixture.h"
#include "session/caller_session.h"
#include "platform/files.h"
#include "platform/local_console.h"
#include "platform/text_screen.h"
#include "support/bytes.h"

namespace grapplon::testing {
namespace {


// Apart from kEsc, each code here is a multiple of 256: kUp is 72 * 256 = 18432. The low byte is
// therefore zero, which keeps these keys apart from plain characters such as ESC, 27.
constexpr uint16_t kUp = 18432, kDown = 20480, kLeft = 19200, kRight = 19712, kHome = 18176;
constexpr uint16_t kF3 = 15616, kF4 = 15872, kF5 = 16128, kF7 = 16640, kF8 = 16896, kF9 = 17152, kF10 = 17408;
constexpr uint16_t kAltX = 11520, kAltN = 12544, kEsc = 27;

// An answer without a time limit of its own, as the chat's and the pauses' are.
door::Answer waitForAnswer(TestSession& s) {
  return door::readAnswer(
      s.ctx, {.echoForeground = 14, .echoBackground = 1, .autoFinish = true, .promptForeground = 0});
}

TEST(SysopKeys, ThreeUpArrowsGiveFifteenMinutesAndShowThem) {
  TestSession s;
  auto& kb = installKeyboard(s);
  // The delays count seconds from the start of the script, not from the previous key, so all three
  // arrows are due at second 1 and ENTER at second 2.
  for (int i = 0; i < 3; ++i) kb.after(1, platform::Key::up);
  s.line.typeAfter(2, "\r");
  waitForAnswer(s);
  // A negative adjustment means more time for the caller: three presses at -5 each make -15.
  EXPECT_EQ(s.ctx.session.TimeAdjust, -15);
  EXPECT_EQ(s.ctx.session.MinutesLeftNow, 75);
  // substr counts from 0, so offset 70 with length 3 covers columns 71 to 73; the leading blank
  // shows that the number is right-aligned.
  EXPECT_EQ(s.screenRow(25).substr(70, 3), " 75") << "minutes left, ending in column 73";
  EXPECT_SENT(s.line.sent(), at(1, 1) + "\x1b[0;30;40m\x1b[0m\r\n") << "nothing of it reaches the caller";
}

// One key code and the values expected after a single press. They are absolute, not differences: a
// fresh session starts with an adjustment of 0 and level 10, as the rows for keys that change
// nothing show.
struct ChangeCase {
  uint16_t code;
  int timeAdjust, security;
};
class TimeAndLevel : public ::testing::TestWithParam<ChangeCase> {};
TEST_P(TimeAndLevel, ChangeBySteps) {
  TestSession s;
  door::sysopKey(s.ctx, GetParam().code);
  EXPECT_EQ(s.ctx.session.TimeAdjust, GetParam().timeAdjust);
  EXPECT_EQ(s.ctx.session.SecurityLevel, GetParam().security);
}
// Up and down move the time by 5 in opposite directions, left and right move the level by 1. The
// last two rows pin down that ESC outside a chat and an unassigned code leave both values alone.
INSTANTIATE_TEST_SUITE_P(Door, TimeAndLevel,
                         ::testing::Values(ChangeCase{kUp, -5, 10}, ChangeCase{kDown, 5, 10},
                                           ChangeCase{kLeft, 0, 9}, ChangeCase{kRight, 0, 11},
                                           ChangeCase{kEsc, 0, 10}, ChangeCase{1234, 0, 10}));

TEST(SysopKeys, AltXOnADoorSysSessionOnlyRedrawsTheStatusLine) {
  TestSession s;
  // Row 24 is spoilt first, so finding the caller's name there afterwards proves a redraw and not
  // just an earlier drawing.
  s.console.screen().putAt(24, 1, "scribble", 0x07);
  door::sysopKey(s.ctx, kAltX);
  EXPECT_EQ(s.ctx.session.SysopNext, "");
  EXPECT_NE(s.screenText(24).find("Joe Caller"), std::string::npos) << s.screenText(24);
}

TEST(SysopKeys, AltNAndAltXTogglePcboardsNextAction) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kPcboardSys;
  door::sysopKey(s.ctx, kAltN);
  EXPECT_EQ(s.ctx.session.SysopNext, "N");
  EXPECT_EQ(s.console.screen().cell(24, 74).ch, 'N');
  door::sysopKey(s.ctx, kAltN);
  // Switched off, the field holds one blank, not the empty string that a session without this
  // toggle keeps.
  EXPECT_EQ(s.ctx.session.SysopNext, " ");
  door::sysopKey(s.ctx, kAltX);
  EXPECT_EQ(s.ctx.session.SysopNext, "X");
}

TEST(SysopKeys, TheTogglesShowTheHelpBlockWithTheirNewState) {
  TestSession s;
  door::sysopKey(s.ctx, kF3);
  EXPECT_TRUE(s.ctx.session.PrinterOn);
  EXPECT_TRUE(s.ctx.display.helpLineShown);
  EXPECT_EQ(s.console.screen().cell(25, 12).ch, 'Y');
  door::sysopKey(s.ctx, kF4);
  door::sysopKey(s.ctx, kF7);
  // F4 and F7 were pressed one after the other, so both marks still reading Y shows that the
  // second toggle did not disturb the first.
  EXPECT_EQ(s.console.screen().cell(25, 24).ch, 'Y');
  EXPECT_EQ(s.console.screen().cell(25, 47).ch, 'Y');
  EXPECT_TRUE(s.ctx.display.helpLineShown) << "each toggle shows the help block, never hides it";
  door::sysopKey(s.ctx, kF3);
  EXPECT_FALSE(s.ctx.session.PrinterOn);
  EXPECT_EQ(s.console.screen().cell(25, 12).ch, 'N');
}

TEST(SysopKeys, HomeTwiceBringsTheStatusBlockBack) {
  TestSession s;
  display::drawStatusLine(s.ctx);
  // The row as drawn serves as the reference: the first HOME must change it and the second must
  // restore it exactly.
  const std::string status = s.screenRow(25);
  door::sysopKey(s.ctx, kHome);
  EXPECT_NE(s.screenRow(25), status);
  door::sysopKey(s.ctx, kHome);
  EXPECT_EQ(s.screenRow(25), status);
}

TEST(SysopKeys, F8SendsTheCallerBackWithTheFarewell) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  // The key ends the session from inside the call, so sessionEndOf catches that end and hands back
  // its code. The farewell checked below must have been sent before then.
  EXPECT_EQ(sessionEndOf([&] { door::sysopKey(s.ctx, kF8); }), 0);
  EXPECT_NE(s.line.sent().find("Thank you for using"), std::string::npos);
}

TEST(SysopKeys, F9TwiceBlanksTheLocalScreenThenBringsBackOnlyTheStatusRows) {
  TestSession s;
  display::displayText(s.ctx, "Before", {.row = 5, .column = 1});
  door::sysopKey(s.ctx, kF9);
  EXPECT_FALSE(s.ctx.session.LocalDisplay);
  // Blanking covers all 25 rows, the two status rows included.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.screenText(r), "") << "row " << r;
  display::displayText(s.ctx, "While off", {.row = 6, .column = 1});
  EXPECT_EQ(s.screenText(6), "");
  door::sysopKey(s.ctx, kF9);
  EXPECT_TRUE(s.ctx.session.LocalDisplay);
  // Neither "Before" nor "While off" returns: text shown before or during the blank time is not
  // replayed, and just the status rows are drawn anew.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(s.screenText(r), "") << "row " << r;
  EXPECT_NE(s.screenText(24).find("Joe Caller"), std::string::npos);
  // The text window must end at row 23 again, above the status rows.
  EXPECT_EQ(s.console.screen().windowBottom(), 23);
  EXPECT_NE(s.line.sent().find("While off"), std::string::npos) << "the caller is served all along";
}

TEST(SysopKeys, EscapeOutsideAChatAndF10InsideOneDoNothing) {
  TestSession s;
  EXPECT_EQ(door::sysopKey(s.ctx, kEsc), door::SysopKeyResult::handled);
  EXPECT_EQ(s.line.sent(), "");
  // Inside the chat F10 starts no second one, and ESC ends the chat's line.
  auto& kb = installKeyboard(s);
  kb.after(1, platform::Key::f10);
  kb.after(2, "\x1b");
  s.line.typeAfter(3, "\r");  // the pause after the chat
  // This call runs the whole chat and returns after it has ended, so the keys and the caller's
  // ENTER have to be scripted beforehand.
  EXPECT_EQ(door::sysopKey(s.ctx, kF10), door::SysopKeyResult::handled);
  const std::string& sent = s.line.sent();
  const size_t active = sent.find("Sysop CHAT active at");
  ASSERT_NE(active, std::string::npos);
  // Searching from one past the first match finds a second announcement if there was one.
  EXPECT_EQ(sent.find("Sysop CHAT active at", active + 1), std::string::npos) << "no second chat";
  EXPECT_NE(sent.find("Sysop CHAT ended at"), std::string::npos);
  EXPECT_FALSE(s.ctx.chat.running());
}

TEST(SysopChat, FromTenFifteenToTenTwentySevenGivesTwelveMinutesBackAndKeepsTheAnswer) {
  TestSession s;
  s.clock.set(10, 15, 0);
  auto& kb = installKeyboard(s);
  s.line.typeAfter(1, "hal");
  kb.after(2, platform::Key::f10);
  // Typed while the chat runs, this belongs to the chat and must not end up in the answer, which
  // goes on from "hal" to "half".
  s.line.typeAfter(30, "hello\r");
  kb.after(40, "h");
  kb.after(41, "i");
  kb.after(42, "\r");
  kb.after(720, "\x1b");        // 10:27:00
  // The pause uses up this ENTER. If it reached the question instead, the answer would end as
  // "hal".
  s.line.typeAfter(725, "\r");  // the pause after the chat
  s.line.typeAfter(730, "f\r");
  door::Answer answer = waitForAnswer(s);
  EXPECT_EQ(answer.text, "half");
  // 720 seconds from 10:15:00 is 10:27:00, so 12 minutes are given back, written as a negative
  // adjustment.
  EXPECT_EQ(s.ctx.session.TimeAdjust, -12);
  EXPECT_FALSE(s.ctx.chat.running());
  const std::string& sent = s.line.sent();
  const size_t active = sent.find("Sysop CHAT active at 10:15");
  const size_t ended = sent.find("Sysop CHAT ended at 10:27");
  ASSERT_NE(active, std::string::npos);
  ASSERT_NE(ended, std::string::npos);
  EXPECT_LT(active, ended);
  // Both sides' lines were echoed in light green between the two.
  const std::string chat = sent.substr(active, ended - active);
  // Each echoed key carries its own colour sequence, so single letters are sought, not words. The
  // "i" can come from the sysop alone, as "hello" has none.
  EXPECT_NE(chat.find("\x1b[1;32;40mh"), std::string::npos);
  EXPECT_NE(chat.find("\x1b[1;32;40mi"), std::string::npos);
}

TEST(SysopChat, ThatSpansMidnightGivesItsMinutesBack) {
  TestSession s;
  s.clock.set(23, 55, 0);
  // Door start and logon are set to minute 1430, five minutes before the clock, so that the
  // session too begins before midnight.
  s.ctx.session.DoorStartMinute = 23 * 60 + 50;
  s.ctx.session.LogonMinute = 23 * 60 + 50;
  auto& kb = installKeyboard(s);
  kb.after(1, platform::Key::f10);
  kb.after(600, "\x1b");  // 00:05:00
  s.line.typeAfter(605, "\r");
  s.line.typeAfter(606, "\r");
  waitForAnswer(s);
  // As minutes of the day the chat runs from 1435 to 5. A plain difference would be -1430; with
  // the day's 1440 added it is the 10 minutes expected here.
  EXPECT_EQ(s.ctx.session.TimeAdjust, -10);
}

// The sysop breaks in at the ENTER pause, the commonest wait of all: each chat line ends
// with its line break, and the pause, once ENTER comes, still ends without one.
TEST(SysopChat, BegunAtTheEnterPauseEndsEachChatLineAndLeavesThePauseAsItWas) {
  TestSession s;
  s.ctx.display.cursorRow = 10;
  s.ctx.display.cursorCol = 1;
  auto& kb = installKeyboard(s);
  kb.after(1, platform::Key::f10);
  // All seven keys are due in the same second and are taken in order: the lines "hi" and "yo",
  // then ESC to end the chat.
  for (const char* key : {"h", "i", "\r", "y", "o", "\r", "\x1b"}) kb.after(2, key);
  s.line.typeAfter(5, "\r");  // the pause after the chat
  s.line.typeAfter(6, "\r");  // the pause the chat broke into
  door::pressEnter(s.ctx);
  const std::string& sent = s.line.sent();
  const size_t active = sent.find("Sysop CHAT active at");
  ASSERT_NE(active, std::string::npos);
  // The 20 is the length of "Sysop CHAT active at"; without it the "i" in "active" would match
  // first.
  const size_t i = sent.find("i", active + 20);
  const size_t y = sent.find("y", i);
  ASSERT_NE(y, std::string::npos) << visible(sent);
  EXPECT_NE(sent.substr(i, y - i).find("\r\n"), std::string::npos) << visible(sent.substr(i, y - i));
  // After the redrawn screen (the cursor back behind the pause's prompt) ENTER gives no
  // line break: the pause only wipes its prompt row.
  const std::string end = at(23, 53) + "\x1b[1;37;40m\x1b[0m" + at(23, 1) + "\x1b[0;30;40m\x1b[0m" +
                          "\x1b[1;37;40m\x1b[0K" + at(23, 1) + "\x1b[0;30;40m\x1b[0m";
  // Without this check a shorter output would make the unsigned subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(sent.size(), end.size());
  EXPECT_SENT(sent.substr(sent.size() - end.size()), end);
  // The pause works on row 23, yet the door's own cursor row must be back at 10, even with a chat
  // in between.
  EXPECT_EQ(s.ctx.display.cursorRow, 10);
}

TEST(SysopChat, WithTheLocalDisplayOffLeavesTheScreenBlankAgainAfterwards) {
  TestSession s({.localDisplay = false});
  auto& kb = installKeyboard(s);
  kb.after(1, platform::Key::f10);
  kb.after(5, "\x1b");
  s.line.typeAfter(6, "\r");
  s.line.typeAfter(7, "\r");
  waitForAnswer(s);
  EXPECT_FALSE(s.ctx.session.LocalDisplay);
  EXPECT_NE(s.line.sent().find("Sysop CHAT ended at"), std::string::npos);
  // The chat needs the screen, so the blank state has to be restored after it; the flag alone
  // would not show leftover text.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.screenText(r), "") << "row " << r << ": the display is off again";
}

TEST(RedrawScreen, DrawsRunsOfEqualColoursAndEveryCellAsItWas) {
  TestSession s;
  display::SavedScreen saved;
  // A cell holds its colours in the high byte and its character in the low byte: 0x07 is white on
  // black, 0x20 a blank.
  saved.fill(0x0720);  // blanks, white on black
  saved[0] = 0x0E00 | 'A';
  saved[1] = 0x0E00 | 'B';
  // In 0x8C the top bit is the blinking and the 0x0C below it the light red.
  saved[2] = 0x8C00;  // character 0, blinking light red
  door::redrawScreen(s.ctx, saved);
  const std::string esc = "\x1b";
  std::string expected = esc + "[1;37;40m" + esc + "[2J";  // clearScreen(0)
  expected += at(1, 1) + esc + "[1;33;40mAB" + esc + "[0m";
  // Blinking adds a second colour sequence after the plain one. The zero character is built by
  // count, since a "\0" literal would be taken as an empty string.
  expected += at(1, 3) + esc + "[1;31;40m" + esc + "[5;31;40m" + std::string(1, '\0') + esc + "[0m";
  expected += at(1, 4) + esc + "[1;31;40m" + esc + "[5;31;40m" + esc + "[0m";  // the empty run
  expected += at(1, 4) + esc + "[0;37;40m " + esc + "[0m";
  // Columns 5 to 80 make 76 blanks, sent as one run that closes the row with a line break.
  expected += at(1, 5) + esc + "[0;37;40m" + std::string(76, ' ') + esc + "[0m\r\n";
  // Rows 2 to 23 hold one colour and so go out as a single run of 80. Row 23 gets no line break,
  // which would move the cursor below the redrawn area.
  for (int r = 2; r <= 23; ++r)
    expected += at(r, 1) + esc + "[0;37;40m" + std::string(80, ' ') + esc + "[0m" + (r < 23 ? "\r\n" : "");
  EXPECT_SENT(s.line.sent(), expected);
}

}  // namespace
}  // namespace grapplon::testing
