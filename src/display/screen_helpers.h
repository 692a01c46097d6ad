// Clearing both screens, clearing a line from a column, framed boxes with shadow, and
// copying the local text screen before a shell or chat.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "display/display_context.h"
#include "platform/colours.h"

namespace grapplon::display {

// One text screen, one 16-bit word per cell in row order: the character code in the low
// byte, the colour attribute in the high byte.
using SavedScreen = std::array<uint16_t, 2000>;

// Clears both screens; the background is folded to one of the dark eight (8-31 less 8,
// 16 or 24; 32 and above black).
void clearScreen(DisplayContext& ctx, int background);

// Where clearToEol starts: rows 1-23 and columns 1-80 of the caller's screen, anything
// else clears nothing.
struct LineClear {
  int row = 0;
  int column = 0;
  int background = pc::kBlack;
};
// Clears the caller's line from the column to its end, and puts both cursors back where
// the caller's stood.
//   e.g. clearToEol(ctx, {.row = 17, .column = 52});
void clearToEol(DisplayContext& ctx, const LineClear& from);

// The frame lines of a box (CP437 box-drawing characters).
enum class BoxStyle {
  single = 1,            // single lines all round
  doubleLines = 2,       // double lines all round
  doubleVertical = 3,    // double sides, single top and bottom
  doubleHorizontal = 4,  // single sides, double top and bottom
};
// Shadow colour meaning no shadow (any colour outside 0-7 means the same).
inline constexpr int kNoShadow = -1;
struct BoxOptions {
  int top = 1, left = 1, bottom = 1, right = 1;  // the frame's corners
  BoxStyle style = BoxStyle::single;             // any other value throws invalid_argument
  int borderForeground = pc::kBrightWhite;
  int borderBackground = pc::kBlack;
  // The inside is filled with fillChar unless both fill colours are black.
  int fillForeground = pc::kBlack;
  int fillBackground = pc::kBlack;
  unsigned char fillChar = ' ';
  // 0-7: a two-column shadow right of the box and one row below it, in that background,
  // darkening what lies there on the local screen.
  int shadow = kNoShadow;
  // Centred in the top line between the title marks; dropped when it is longer than the
  // inside width less 4.
  std::string_view title{};
  int titleForeground = pc::kBrightWhite;
  int titleBackground = pc::kBlack;
};
// Draws a framed box on both screens; the local colour is left at the fill colours when
// filled.
//   e.g. drawBox(ctx, {.top = 10, .left = 10, .bottom = 20, .right = 70, .borderForeground = pc::kLightBlue,
//                      .fillForeground = pc::kDarkGrey, .shadow = pc::kBlack});
void drawBox(DisplayContext& ctx, const BoxOptions& box);

// A copy of the local text screen, to draw back after a shell or a chat.
SavedScreen saveScreen(DisplayContext& ctx);

}  // namespace grapplon::display
