// The sixteen colours of the PC text screen by name, as every output routine takes them
// (displayText, showLine, the screen helpers, the local console): 0-7 dark, 8-15 bright.
// A foreground with kBlink added blinks; a background is one of the dark eight.
#pragma once

#include <array>

namespace grapplon::pc {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kWhite = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;
inline constexpr int kBlink = 16;

// The PC's dark eight in the order of the ANSI colour numbers 30-37 / 40-47 (black, red,
// green, yellow, blue, magenta, cyan, white), and the other way round: the two orders
// differ by swapping red with blue and yellow with cyan, so one table serves both ways.
inline constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace grapplon::pc
