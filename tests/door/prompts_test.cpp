// The door's pauses and screen files as the caller receives them: the ENTER prompt for
// ANSI and plain callers, the page prompt, plain files paged at 21 lines, ANSI art in one
// block, empty and missing files.
#include "door/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "support/test_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

using door::pressEnter;
using door::pressEnterOrExit;
using door::showFile;

// What an ANSI caller gets when row 23 is cleared from column 1.
std::string clearedRow23() {
  // ESC [0K erases from the cursor to the end of the row, so the cursor has to be in column 1
  // first.
  return shown(23, 1, "", "[0;30;") + colour("[1;37;") + "\x1b[0K" + shown(23, 1, "", "[0;30;");
}
const std::string kBlinkWhite = colour("[1;37;") + colour("[5;37;");
// The text with its outer blanks is 27 characters, columns 26 to 52, so the answer is read from
// column 53, as the tests below expect. A change of wording moves that column too.
const std::string kEnterPromptAnsi = at(23, 26) + colour("[1;31;") + " Press <" + kReset + kBlinkWhite +
                                     "ENTER" + kReset + colour("[1;31;") + "> to Continue " + kReset;
// Here the text is 42 characters from column 19, which puts the answer in column 61.
const std::string kPagePromptAnsi = at(23, 19) + colour("[1;31;") + " Press (" + kReset + kBlinkWhite +
                                    "ENTER" + kReset + colour("[1;31;") + ") to Continue or (" + kReset +
                                    kBlinkWhite + "E" + kReset + colour("[1;31;") + ") to Exit " + kReset;
// Without the outer blanks the text is 40 characters, so 20 blanks centre it on 80 columns.
const std::string kPagePromptPlain = std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit";

// "line01" ... : the lines of a plain screen file.
std::string numberedLines(int count) {
  std::string s;
  // Adding 100 and dropping the first digit pads to two digits: 7 gives "107", then "07". Numbers
  // repeat from 100 on, so keep the count below that.
  for (int i = 1; i <= count; ++i) s += "line" + std::to_string(100 + i).substr(1) + "\r\n";
  return s;
}
// The same lines as a plain caller receives them, with a zero byte between the text and its CR LF.
// The byte needs std::string(1, '\0'), as appending the literal "\0" would add nothing.
std::string sentLines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i)
    s += "line" + std::to_string(100 + i).substr(1) + std::string(1, '\0') + "\r\n";
  return s;
}

TEST(PressEnter, AnsiCallerInRow23GetsALineBreakThenTheCentredPromptWipedAfterEnter) {
  TestSession s;
  s.ctx.display.cursorRow = 23;
  s.ctx.display.cursorCol = 10;
  s.line.type("xy\r");
  door::Answer answer = pressEnter(s.ctx);

  // The characters typed before ENTER are returned, but the bytes expected below hold no echo of
  // them.
  EXPECT_EQ(answer.text, "xy");
  // The screen scrolls at row 23, so the line break sends one CR LF more.
  EXPECT_SENT(s.line.sent(), std::string("\r\n\r\n") + clearedRow23() + kEnterPromptAnsi +
                                 shown(23, 53, "", "[1;36;") + clearedRow23());
  EXPECT_EQ(s.ctx.display.cursorRow, 23);
  EXPECT_EQ(s.ctx.display.cursorCol, 1);
  VtermScreen caller;
  caller.feed(s.line.sent());
  EXPECT_EQ(caller.row(23), "");
}

TEST(PressEnter, AnsiCallerGetsTheCursorBackWhereItWas) {
  TestSession s;
  s.ctx.display.cursorRow = 7;
  s.ctx.display.cursorCol = 12;
  s.line.type("\r");
  pressEnter(s.ctx);
  EXPECT_SENT(s.line.sent(),
              clearedRow23() + kEnterPromptAnsi + shown(23, 53, "", "[1;36;") + clearedRow23());
  // Only the tracked position returns to row 7, column 12; the expected bytes end with the cursor
  // in row 23.
  EXPECT_EQ(s.ctx.display.cursorRow, 7);
  EXPECT_EQ(s.ctx.display.cursorCol, 12);
}

TEST(PressEnter, PlainCallerInRow5GetsOneLineBreakAndThePromptAndNothingAfterEnter) {
  TestSession s({.ansi = false});
  s.ctx.display.cursorRow = 5;
  // Typed characters are neither shown nor end the pause.
  s.line.type("abc");
  // ENTER comes three seconds after the text, so the pause has to outlast "abc".
  s.line.typeAfter(3, "\r");
  door::Answer answer = pressEnter(s.ctx);
  EXPECT_EQ(answer.text, "abc");
  EXPECT_SENT(s.line.sent(), "\r\n" + std::string(27, ' ') + " Press <ENTER> to Continue ");
  EXPECT_EQ(s.ctx.display.cursorRow, 6);
}

TEST(PressEnterOrExit, AnsiCallerGetsThePagePromptInRow23AndOneKeyEndsIt) {
  TestSession s;
  s.ctx.display.cursorRow = 10;
  s.ctx.display.cursorCol = 4;
  s.line.type("ef");
  door::Answer answer = pressEnterOrExit(s.ctx);
  EXPECT_EQ(answer.text, "e");
  EXPECT_SENT(s.line.sent(), clearedRow23() + kPagePromptAnsi + shown(23, 61, "", "[1;36;") + clearedRow23());
  EXPECT_EQ(s.ctx.display.cursorRow, 10);
  EXPECT_EQ(s.ctx.display.cursorCol, 4);
  EXPECT_TRUE(s.line.waiting());  // the "f" is not taken
}

TEST(PressEnterOrExit, PlainCallerReadsTheKeyOnTheLineBelowThePrompt) {
  TestSession s({.ansi = false});
  s.ctx.display.cursorRow = 5;
  s.line.type("\r");
  // Of the two CR LF expected, the first puts the key on the line below the prompt and the second
  // follows the key.
  door::Answer answer = pressEnterOrExit(s.ctx);
  EXPECT_EQ(answer.text, "");
  // Clearing row 23 sends a plain caller nothing; the prompt then ends its own line.
  EXPECT_SENT(s.line.sent(), kPagePromptPlain + "\r\n\r\n");
}

TEST(ShowFile, APlainFileIsSentLineByLineAndPausesEvery21Lines) {
  TestSession s({.ansi = false});
  s.dir.write("instruct.asc", numberedLines(50));
  s.line.type("\r\r");
  showFile(s.ctx, "instruct.asc");

  const std::string pause = kPagePromptPlain + "\r\n\r\n";
  EXPECT_SENT(s.line.sent(),
              sentLines(1, 21) + pause + "\f" + sentLines(22, 42) + pause + "\f" + sentLines(43, 50));
  // The local screen shows the last page.
  EXPECT_EQ(s.screenText(1), "line43");
  EXPECT_EQ(s.screenText(8), "line50");
}

TEST(ShowFile, EAtThePagePromptStopsTheFile) {
  TestSession s({.ansi = false});
  s.dir.write("instruct.asc", numberedLines(50));
  // The "E" ends the prompt by itself, so the ENTER behind it stays unread on the line, which the
  // last check relies on.
  s.line.type("E\r");
  showFile(s.ctx, "instruct.asc");
  EXPECT_SENT(s.line.sent(), sentLines(1, 21) + kPagePromptPlain + "\r\n\r\n");
  EXPECT_TRUE(s.line.waiting());
}

TEST(ShowFile, AnAnsiFileIsSentInOneBlockFollowedByByteZero) {
  TestSession s;
  // The bare ESC [C makes this an ANSI file; the sequences with parameters would not, as the next
  // test shows for ESC [2C.
  s.dir.write("open.ans", "\x1b[2J\x1b[1;1fabc\x1b[Cdef\r\nghi\r\n\x1b[5;1fjkl\r\n");
  showFile(s.ctx, "open.ans");

  EXPECT_SENT(s.line.sent(), shown(1, 1, "", "[1;37;") + "\x1b[2J\x1b[1;1fabc\x1b[Cdefghi\x1b[5;1fjkl" +
                                 std::string(1, '\0'));
  EXPECT_EQ(s.ctx.display.cursorRow, 3);
  VtermScreen caller;
  caller.feed(s.line.sent());
  // ESC [C skips a column, which leaves the blank after "abc", and the file's line ends are
  // dropped, so "ghi" follows "def" directly.
  EXPECT_EQ(caller.row(1), "abc defghi");
  EXPECT_EQ(caller.row(5), "jkl");
  EXPECT_EQ(s.screenText(1), "abc defghi");
  EXPECT_EQ(s.screenText(5), "jkl");
}

// The letters are A, B, C, D and S in either case, directly after ESC [. A parameter, another
// letter or a missing ESC leaves the file plain. The caller here has no ANSI and the file is named
// .asc, so the content alone decides.
TEST(ShowFile, OnlyTheFiveBareCursorSequencesMakeAFileAnsi) {
  struct Case {
    std::string escape;
    bool ansi;
  } cases[] = {
      {"\x1b[A", true}, {"\x1b[b", true},   {"\x1b[C", true},  {"\x1b[d", true}, {"\x1b[S", true},
      {"\x1b[s", true}, {"\x1b[2C", false}, {"\x1b[K", false}, {"[A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(visible(c.escape));
    TestSession s({.ansi = false});
    s.dir.write("f.asc", "one\r\ntwo" + c.escape + "\r\n");
    showFile(s.ctx, "f.asc");
    // Two lines are needed to tell the forms apart: a block loses its line ends and gets one zero
    // byte at its end, while plain lines keep theirs and get a zero byte each.
    const std::string block = "onetwo" + c.escape + std::string(1, '\0');
    const std::string lines =
        "one" + std::string(1, '\0') + "\r\ntwo" + c.escape + std::string(1, '\0') + "\r\n";
    EXPECT_SENT(s.line.sent(), c.ansi ? block : lines);
  }
}

TEST(ShowFile, AnEmptyFileSendsNothingBeyondTheCursorHome) {
  TestSession s;
  s.dir.write("empty.asc", "");
  // Starting away from row 1 lets the last check show that the cursor goes home even with nothing
  // to send.
  s.ctx.display.cursorRow = 9;
  showFile(s.ctx, "empty.asc");
  EXPECT_SENT(s.line.sent(), shown(1, 1, "", "[1;37;"));
  EXPECT_EQ(s.ctx.display.cursorRow, 1);
}

TEST(ShowFile, AMissingFileGivesTheCentredNoticeWithABellAndATwoSecondWait) {
  TestSession s;
  s.ctx.display.cursorRow = 5;
  showFile(s.ctx, "nothere.asc");
  // The notice is 15 characters, so it starts in column (80 - 15) / 2 = 32. One line break before
  // it and one after take the cursor from row 5 to row 7.
  EXPECT_SENT(s.line.sent(), "\r\n" + shown(6, 32, "File not found!", "[1;31;") + "\a" + "\r\n");
  EXPECT_DOUBLE_EQ(s.clock.delayedSeconds(), 2);
  EXPECT_EQ(s.ctx.display.cursorRow, 7);

  // A name of blanks only ends in the same notice.
  TestSession blank;
  showFile(blank.ctx, "   ");
  EXPECT_NE(blank.line.sent().find("File not found!"), std::string::npos);
}

TEST(ShowFile, TheNameIsTrimmedAndFoundInAnyLetterCase) {
  TestSession s({.ansi = false});
  s.dir.write("OPEN.ASC", "hello\r\n");
  showFile(s.ctx, "  open.asc  ");
  EXPECT_SENT(s.line.sent(), "hello" + std::string(1, '\0') + "\r\n");
}

TEST(ShowFile, TheTextEndsAtCtrlZ) {
  TestSession s({.ansi = false});
  // The hex escape ends at the "S" because that is no hex digit; text starting with 0-9 or A-F
  // would be swallowed into it.
  s.dir.write("open.asc", "hello\r\n\x1aSAUCE00 title\r\n");
  showFile(s.ctx, "open.asc");
  EXPECT_SENT(s.line.sent(), "hello" + std::string(1, '\0') + "\r\n");
}

TEST(ShowFile, ClearFirstClearsAndPauseAfterWaitsForEnter) {
  TestSession s({.ansi = false});
  s.dir.write("open.asc", "hello\r\n");
  s.line.type("\r");
  showFile(s.ctx, "open.asc", {.pauseAfter = true, .clearFirst = true});
  // The first CR LF ends the file's line; the second is the break that pressEnter sends a plain
  // caller before its prompt.
  EXPECT_SENT(s.line.sent(), "\f" + std::string("hello") + std::string(1, '\0') + "\r\n" + "\r\n" +
                                 std::string(27, ' ') + " Press <ENTER> to Continue ");
}

}  // namespace
}  // namespace grapplon::testing
