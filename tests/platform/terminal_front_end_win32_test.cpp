// The sysop's console on Windows: its key presses as the PC's keys, and the model's cells
// as the console draws them.
#include <gtest/gtest.h>

#include "platform/console_win32.h"
#include "platform/text_screen.h"

namespace grapplon::platform {
namespace {

KEY_EVENT_RECORD press(WORD vk, wchar_t c = 0, DWORD state = 0, BOOL down = TRUE) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = c;
  k.dwControlKeyState = state;
  return k;
}

TEST(WindowsConsoleKeys, PressesAreThePcsKeys) {
  struct Case {
    KEY_EVENT_RECORD key;
    Key want;
  };
  const Case cases[] = {
      {press('A', L'a'), characterKey('a')},
      {press('A', L'A', SHIFT_PRESSED), characterKey('A')},
      {press(VK_RETURN, L'\r'), Key::enter},
      {press(VK_ESCAPE, 27), Key::escape},
      {press(VK_BACK, 8), Key::backspace},
      {press(VK_F1), Key::f1},
      {press(VK_F10), Key::f10},
      {press(VK_F12), Key::f12},
      {press(VK_UP, 0, ENHANCED_KEY), Key::up},
      {press(VK_HOME, 0, ENHANCED_KEY), Key::home},
      {press(VK_NEXT, 0, ENHANCED_KEY), Key::pageDown},
      {press(VK_DELETE, 0, ENHANCED_KEY), Key::del},
      {press('X', L'x', LEFT_ALT_PRESSED), Key::altX},
      {press('N', 0, RIGHT_ALT_PRESSED), Key::altN},
      {press('3', L'3', LEFT_ALT_PRESSED), Key::alt3},
      {press(VK_TAB, L'\t', SHIFT_PRESSED), Key::shiftTab},
      {press(VK_TAB, L'\t'), characterKey('\t')},
      {press('C', 3, LEFT_CTRL_PRESSED), characterKey(3)},
      // AltGr (Ctrl and Alt) gives the character of the keyboard's layout.
      {press('Q', L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), characterKey('@')},
      {press(0, L'\u00e9'), characterKey(0x82)},  // é in CP437
      {press(0, L'\u20ac'), Key::none},           // no euro sign in CP437
      {press(VK_SHIFT, 0, SHIFT_PRESSED), Key::none},
      {press('A', L'a', 0, FALSE), Key::none},  // a release
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyOfConsoleKey(c.key), c.want) << "vk " << c.key.wVirtualKeyCode << " char " << static_cast<int>(c.key.uChar.UnicodeChar);
}

TEST(WindowsConsoleCells, TheModelIsDrawnInUnicodeWithThePcsColoursAndNoBlink) {
  TextScreen screen;
  screen.setCell(1, 1, Cell{static_cast<uint8_t>(0xC9), 0x1E});   // yellow on blue
  screen.setCell(25, 80, Cell{static_cast<uint8_t>(0xDB), 0xCF});  // blinking white on red
  ConsoleCells cells;
  toConsoleCells(screen, cells);
  EXPECT_EQ(cells[0].Char.UnicodeChar, L'\u2554');
  EXPECT_EQ(cells[0].Attributes, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
  EXPECT_EQ(cells[25 * 80 - 1].Char.UnicodeChar, L'\u2588');
  EXPECT_EQ(cells[25 * 80 - 1].Attributes,
            FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY | BACKGROUND_RED);
  EXPECT_EQ(cells[81].Char.UnicodeChar, L' ');
}

}  // namespace
}  // namespace grapplon::platform
