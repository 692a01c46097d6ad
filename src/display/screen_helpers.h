// Clearing both screens, clearing a line from a column, framed boxes with shadow, and
// copying the local text screen before a shell or chat.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "display/display_context.h"

namespace grapplon::display {

using SavedScreen = std::array<uint16_t, 2000>;

void clearScreen(DisplayContext& ctx, int background);
void clearToEol(DisplayContext& ctx, int row, int column, int background);
void drawBox(DisplayContext& ctx, int top, int left, int bottom, int right, int style, int borderForeground,
             int borderBackground, int fillForeground, int fillBackground, int fillChar, int shadowColour,
             std::string_view title, int titleForeground, int titleBackground);
SavedScreen saveScreen(DisplayContext& ctx, int page = 0, bool fast = true);

}  // namespace grapplon::display
