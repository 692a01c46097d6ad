// Colour-coded text to the caller and the local screen: displayText and its short form
// showLine, newLines, and the raw bytes to the caller. The mark-up they read is in
// display/markup.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/display_context.h"
#include "display/markup.h"
#include "platform/colours.h"

namespace grapplon::display {

void displayText(DisplayContext& ctx, std::string_view text, const TextOptions& options);
void newLines(DisplayContext& ctx, int count);
// Shows display.lineText in lineColour on lineBackground with mark-up, ending the line
// when lineNewLine is set; then lineBackground = 0 and lineNewLine = 1.
void showLine(DisplayContext& ctx);
// The same with the text, colour and line break given (lineColour keeps the colour).
void showLine(DisplayContext& ctx, std::string_view text, int colour, bool newLine = true);

// Raw bytes to the caller (nothing in local mode); a hang-up seen while sending leads to
// the carrier watch. The line gathers them; flushToCaller sends what it holds.
void sendToCaller(DisplayContext& ctx, std::string_view bytes);
// Sends everything gathered for the caller. Called before every wait, so nothing sits
// unsent while the door waits for the caller or the clock.
void flushToCaller(DisplayContext& ctx);
// Takes a hang-up noted by the line: runs onCarrierLost when the watch is armed.
void takeCarrierSignal(DisplayContext& ctx);

}  // namespace grapplon::display
