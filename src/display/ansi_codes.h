// The escape sequences the door sends to the caller and to the console device. Only the
// display layer builds escape bytes; everything else goes through displayText.
#pragma once

#include <string>
#include <string_view>

namespace grapplon::display::ansi {

inline constexpr std::string_view kEsc = "\x1b";
// Back to the terminal's normal colours.
inline constexpr std::string_view kReset = "\x1b[0m";
// Clears the whole screen and homes the cursor.
inline constexpr std::string_view kClearScreen = "\x1b[2J";
// Clears from the cursor to the end of its line.
inline constexpr std::string_view kClearToEndOfLine = "\x1b[0K";
inline constexpr std::string_view kCrLf = "\r\n";
// Scrolling kept to rows 1-24, the cursor left where it was (saved and restored around
// the margins, which home it): a taller terminal then scrolls as a 24-row one does.
inline constexpr std::string_view kScrollInCallerRows = "\x1b" "7\x1b[1;24r\x1b" "8";
// The whole screen scrolls again, the cursor left where it was.
inline constexpr std::string_view kScrollWholeScreen = "\x1b" "7\x1b[r\x1b" "8";
inline constexpr char kBell = 7;
inline constexpr char kFormFeed = 12;

// ESC [ row ; col f, the numbers in decimal without blanks.
inline std::string cursorTo(int row, int col) {
  return std::string(kEsc) + "[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

}  // namespace grapplon::display::ansi
