// The Windows console as the sysop's screen and keyboard (terminal_front_end_win32.cpp):
// what the console's key events are as the PC's keys, and the model's cells as the
// console's character cells.
#pragma once

#include <windows.h>

#include <array>

#include "platform/keys.h"
#include "platform/text_screen.h"

namespace grapplon::platform {

// The key a key press gives: a character (in CP437; Enter 13, Esc 27, Backspace 8), one
// of the PC's extended keys, Alt and a letter or digit; Key::none for a release, a
// modifier alone, or a character CP437 has not.
Key keyOfConsoleKey(const KEY_EVENT_RECORD& key);

// The 80x25 cells as the console draws them: the CP437 characters as Unicode, the PC
// attribute as the console's (the same bits; the console cannot blink, so blinking text
// is drawn steady).
using ConsoleCells = std::array<CHAR_INFO, kScreenRows * kScreenCols>;
void toConsoleCells(const TextScreen& screen, ConsoleCells& cells);

}  // namespace grapplon::platform
