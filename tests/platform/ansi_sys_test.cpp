/*
 * Feeds byte streams with ANSI escape sequences to an interpreter and reads back the cells,
 * colours and cursor they leave on a text screen. The interpreter draws on the screen it is built
 * with, so the tests can set that screen up beforehand and change it between feeds. Single
 * sequences run as a table through one parameterized test; the tests after it cover split input,
 * limits, whole-screen clears and random bytes.
 */
#include "platform/ansi_sys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/bytes.h"

namespace grapplon::platform {
namespace {

// One byte stream on a fresh screen whose every cell holds '.', and one cell and the
// cursor it must leave.
struct Case {
  const char* name;
  std::string input;
  int row, col;   // the cell to read back
  char ch;
  // Foreground in the low four bits (8 is bright), background in the next three, blink on top.
  // ANSI counts red as 1 and blue as 4, the PC the other way round, so 5;1;33;44 gives 0x80 + 0x10
  // + 0x08 + 6 = 0x9E.
  uint8_t attr;
  int cursorRow, cursorCol;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AnsiSysCases : public ::testing::TestWithParam<Case> {};

TEST_P(AnsiSysCases, LeavesTheCellAndCursor) {
  const Case& c = GetParam();
  TextScreen screen;
  // Dots tell an untouched cell from an erased one, which is a space. The cursor stays at 1,1
  // throughout, where the cases without a positioning sequence expect their first character.
  for (int r = 1; r <= kScreenRows; ++r) screen.putAt(r, 1, std::string(kScreenCols, '.'), 0x07);
  AnsiSysInterpreter ansi(screen);
  ansi.feed(c.input);
  SCOPED_TRACE(testing::visible(c.input));
  EXPECT_EQ(static_cast<char>(screen.cell(c.row, c.col).ch), c.ch);
  EXPECT_EQ(screen.cell(c.row, c.col).attr, c.attr);
  EXPECT_EQ(screen.cursorRow(), c.cursorRow);
  EXPECT_EQ(screen.cursorCol(), c.cursorCol);
}

const std::string kEsc = "\x1b";
// Far too many digits for any integer type: as a row it must end up as 25, as a colour code it
// must do nothing.
const std::string kLongDigits(100000, '7');

// Most cases end in a printed letter, so the cursor is expected one column further on, except at
// column 80, where it stays. After a dropped sequence the A must land at 1,1 in 0x07, which shows
// that no part of the sequence was printed or obeyed. The names become test names, so they must be
// unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiSysCases,
    ::testing::Values(
        Case{"BrightRedOnBlack", kEsc + "[1;31;40mHi", 1, 1, 'H', 0x0C, 1, 3},
        Case{"ResetAfterColour", kEsc + "[1;31;44m" + kEsc + "[0mX", 1, 1, 'X', 0x07, 1, 2},
        Case{"EmptySgrResets", kEsc + "[1;33m" + kEsc + "[mX", 1, 1, 'X', 0x07, 1, 2},
        Case{"AnsiColourOrderToPc", kEsc + "[33;44mY", 1, 1, 'Y', 0x16, 1, 2},  // brown on blue
        Case{"CyanOnMagenta", kEsc + "[36;45mc", 1, 1, 'c', 0x53, 1, 2},
        Case{"BlinkBrightYellowOnBlue", kEsc + "[5;1;33;44mB", 1, 1, 'B', 0x9E, 1, 2},
        Case{"ColoursKeepBrightness", kEsc + "[1;31m" + kEsc + "[32mG", 1, 1, 'G', 0x0A, 1, 2},
        Case{"ReverseSwapsColours", kEsc + "[7mR", 1, 1, 'R', 0x70, 1, 2},
        Case{"BrightReverse", kEsc + "[1;7mR", 1, 1, 'R', 0x78, 1, 2},
        Case{"ConcealedShowsBackground", kEsc + "[8;44mz", 1, 1, 'z', 0x11, 1, 2},
        Case{"PositionWithF", kEsc + "[5;1fA", 5, 1, 'A', 0x07, 5, 2},
        Case{"PositionWithH", kEsc + "[12;40HA", 12, 40, 'A', 0x07, 12, 41},
        Case{"PositionDefaultsToHome", kEsc + "[10;10H" + kEsc + "[HA", 1, 1, 'A', 0x07, 1, 2},
        Case{"ZeroReadsAsOne", kEsc + "[0;0HA", 1, 1, 'A', 0x07, 1, 2},
        Case{"PositionClampedToScreen", kEsc + "[99;99HZ", 25, 80, 'Z', 0x07, 25, 80},
        Case{"StatusRowsAreReachable", kEsc + "[24;3HS", 24, 3, 'S', 0x07, 24, 4},
        Case{"UpClampsAtRowOne", kEsc + "[10;10H" + kEsc + "[99AU", 1, 10, 'U', 0x07, 1, 11},
        Case{"DownClampsAtRow25", kEsc + "[10;10H" + kEsc + "[99BD", 25, 10, 'D', 0x07, 25, 11},
        Case{"RightClampsAtColumn80", kEsc + "[3;10H" + kEsc + "[99C", 3, 80, '.', 0x07, 3, 80},
        Case{"LeftClampsAtColumnOne", kEsc + "[3;10H" + kEsc + "[99DL", 3, 1, 'L', 0x07, 3, 2},
        Case{"MovesDefaultToOne", kEsc + "[5;5H" + kEsc + "[A" + kEsc + "[C" + "m", 4, 6, 'm', 0x07, 4, 7},
        Case{"SaveAndRestore", kEsc + "[7;7H" + kEsc + "[s" + kEsc + "[20;1Hxx" + kEsc + "[uR", 7, 7, 'R', 0x07, 7, 8},
        Case{"ClearToEndInCurrentColour", kEsc + "[3;10H" + kEsc + "[44m" + kEsc + "[K", 3, 10, ' ', 0x17, 3, 10},
        Case{"ClearToEndKeepsTheLeft", kEsc + "[3;10H" + kEsc + "[44m" + kEsc + "[K", 3, 9, '.', 0x07, 3, 10},
        Case{"StatusQueryIgnored", kEsc + "[6nA", 1, 1, 'A', 0x07, 1, 2},
        Case{"ModesIgnored", kEsc + "[?25l" + kEsc + "[=7h" + kEsc + "[7lA", 1, 1, 'A', 0x07, 1, 2},
        Case{"UnknownFinalDropped", kEsc + "[2zA", 1, 1, 'A', 0x07, 1, 2},
        Case{"IntermediateDropped", kEsc + "[1$qA", 1, 1, 'A', 0x07, 1, 2},
        Case{"PrivatePositionIgnored", kEsc + "[?5;5HA", 1, 1, 'A', 0x07, 1, 2},
        Case{"TwoByteEscapeDropped", kEsc + "(A", 1, 1, 'A', 0x07, 1, 2},  // ESC ( dropped, A shown
        Case{"DoubleEscape", kEsc + kEsc + "[1;32mA", 1, 1, 'A', 0x0A, 1, 2},
        Case{"LineEndBreaksASequenceOff", kEsc + "[1;3\r\nHello", 2, 1, 'H', 0x07, 2, 6},
        Case{"CancelDropsTheSequence", kEsc + "[1;31\x18" + "A", 1, 1, 'A', 0x07, 1, 2},
        Case{"HugeParameterSaturates", kEsc + "[" + kLongDigits + ";1HX", 25, 1, 'X', 0x07, 25, 2},
        Case{"HugeUnknownSgrIgnored", kEsc + "[" + kLongDigits + "mX", 1, 1, 'X', 0x07, 1, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AnsiSys, ClearScreenClearsAllRowsInTheColourAndHomes) {
  TextScreen screen;
  screen.setWindow(1, 23);
  screen.putAt(24, 1, "status", 0x70);
  screen.putAt(10, 10, "text", 0x0C);
  AnsiSysInterpreter ansi(screen);
  // The cursor is moved away first, so that its return to 1,1 is the work of the clear; 1;37;40
  // makes the 0x0F expected in every cell, the status row outside the window included.
  ansi.feed("\x1b[12;12H\x1b[1;37;40m\x1b[2J");
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) ASSERT_EQ(screen.cell(r, c), (Cell{' ', 0x0F})) << r << "," << c;
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorCol(), 1);
}

TEST(AnsiSys, EveryFormOfEraseDisplayClearsTheWholeScreen) {
  // In the ANSI standard, 0 erases from the cursor on and 1 up to it; here both act as 2 does.
  // With the cursor at 5,5 the corner cell shows this for 1, and the homed cursor shows it for the
  // other two.
  for (const char* seq : {"\x1b[J", "\x1b[0J", "\x1b[1J"}) {
    TextScreen screen;
    screen.putAt(25, 80, "x", 0x07);
    screen.moveCursor(5, 5);
    AnsiSysInterpreter ansi(screen);
    ansi.feed(seq);
    EXPECT_EQ(screen.cell(25, 80).ch, ' ') << testing::visible(seq);
    EXPECT_EQ(screen.cursorRow(), 1);
  }
}

TEST(AnsiSys, SequencesSplitAcrossWritesStillWork) {
  TextScreen screen;
  AnsiSysInterpreter ansi(screen);
  // The cuts fall after a bare ESC, between the digits of 31, and after a bracket. Y is 0x0C too,
  // as the colour outlasts the move.
  ansi.feed("\x1b");
  ansi.feed("[1;3");
  ansi.feed("1mX\x1b[");
  ansi.feed("3;4H");
  ansi.feed("Y");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'X', 0x0C}));
  EXPECT_EQ(screen.cell(3, 4), (Cell{'Y', 0x0C}));
}

TEST(AnsiSys, ParametersBeyondTheLimitAreDropped) {
  TextScreen screen;
  AnsiSysInterpreter ansi(screen);
  std::string many = "\x1b[";
  for (int i = 0; i < AnsiSysInterpreter::kMaxParams; ++i) many += "1;";
  for (int i = 0; i < 5000; ++i) many += "31;";  // past the limit: not taken
  // Only the leading 1s count, giving bright white, 0x0F. A 31 taken would turn it red, and the 44
  // would give a blue background; the closing m must still end the sequence.
  ansi.feed(many + "44mX");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'X', 0x0F}));
}

TEST(AnsiSys, ColourSetDirectlyOnTheScreenIsTheBaseOfTheNextChange) {
  TextScreen screen;
  AnsiSysInterpreter ansi(screen);
  ansi.feed("\x1b[1;32m");
  screen.setColour(4, 1);  // red on blue, set by the door without a sequence
  // Bright is added to the screen's own 0x14, giving 0x1C. Colours remembered from the first
  // sequence would give green, 0x0A.
  ansi.feed("\x1b[1mX");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'X', 0x1C}));
}

TEST(AnsiSys, PlainBytesActAsTheConsole) {
  TextScreen screen;
  AnsiSysInterpreter ansi(screen);
  // The carriage return lets c overwrite a while b stays; the tab on row 2 stops at column 9,
  // where T goes.
  ansi.feed("ab\rc\n\tT\x07");
  EXPECT_EQ(screen.cell(1, 1).ch, 'c');
  EXPECT_EQ(screen.cell(1, 2).ch, 'b');
  EXPECT_EQ(screen.cell(2, 9).ch, 'T');
  EXPECT_EQ(screen.bells(), 1u);
  ansi.feed(std::string("\xdb\x00", 2));
  EXPECT_EQ(screen.cell(2, 10).ch, 219);
  EXPECT_EQ(screen.cell(2, 11).ch, 0);
}

// Whatever arrives on the device, the interpreter keeps the cursor on the screen and the
// window where it was; a sequence mix of random bytes weighted towards ESC, '[', digits
// and ';' reaches every state.
TEST(AnsiSys, RandomBytesKeepTheScreenConsistent) {
  std::mt19937 rng(1996);
  const std::string alphabet = "\x1b\x1b[[[;;0123456789HfABCDJKmsu?$ \r\n\b\t\x07\x18xyz\xdb\xc9";
  TextScreen screen;
  screen.setWindow(1, 23);
  // One interpreter serves all rounds, so a sequence left open by one chunk runs on into the next.
  AnsiSysInterpreter ansi(screen);
  std::string chunk;
  for (int round = 0; round < 200; ++round) {
    chunk.clear();
    for (int i = 0; i < 2000; ++i)
      chunk += (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    ansi.feed(chunk);
    ASSERT_GE(screen.cursorRow(), 1);
    ASSERT_LE(screen.cursorRow(), kScreenRows);
    ASSERT_GE(screen.cursorCol(), 1);
    ASSERT_LE(screen.cursorCol(), kScreenCols);
    ASSERT_EQ(screen.windowTop(), 1);
    ASSERT_EQ(screen.windowBottom(), 23);
  }
  // The leading ESC must break off whatever sequence the last chunk left open; then colour and
  // position are set afresh, so O is due at 1,1 in 0x07.
  ansi.feed("\x1b[0m\x1b[1;1HOK");  // and it still answers afterwards
  EXPECT_EQ(screen.cell(1, 1), (Cell{'O', 0x07}));
}

}  // namespace
}  // namespace grapplon::platform
