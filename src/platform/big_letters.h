// Large letters on the local screen: each character drawn 8x8 cells from the door's own
// 8x8 font, every set dot as one fill character. Used for the local "ERROR!" banner.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

namespace grapplon::platform {

// The 8 rows of a character's glyph, the leftmost dot in the high bit; all zero for a
// character the font does not draw. Small letters are drawn as capitals.
std::array<uint8_t, 8> bigLetterGlyph(unsigned char ch);

// Draws `text` from (row, col), each character 8 columns wide and 8 rows high, set dots
// as `fill` in `attr` (a full block when `fill` is 0); the cells of unset dots are left
// as they were. Whatever falls outside the screen is clipped.
void drawBigLetters(TextScreen& screen, std::string_view text, char fill, int row, int col, uint8_t attr);

}  // namespace grapplon::platform
