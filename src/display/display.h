// Colour-coded text to the caller and the local screen: displayText and its short form
// showLine, newLines, colourCode and stripMarkup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/display_context.h"

namespace grapplon::display {

// The ten numeric options of displayText, in their order.
struct TextOptions {
  int16_t foreground = 15;
  int16_t background = 0;
  int16_t blink = 0;
  int16_t beep = 0;
  int16_t row = 0;
  int16_t column = 0;
  int16_t newLine = 0;
  int16_t centre = 0;
  int16_t letterCase = 0;
  int16_t markup = 0;
};

struct ColourHalves {
  std::string front;  // "[1;37;" : six characters
  std::string back;   // "40m" : three characters
};

// The colour sequence halves for (foreground, background); white on black when colour
// is not wanted.
ColourHalves colourCode(int foreground, int background, bool colorWanted = true);
// ESC + both halves: the whole ten-character colour sequence.
std::string colourSequence(int foreground, int background, bool colorWanted = true);
// The text with every colour prefix ("*", "%", "%*", "*%" before a marker that has an
// equal marker behind it) removed; the markers themselves stay.
std::string stripMarkup(std::string_view text);

// A text made ready for output: `coloured` carries the colour sequences (it starts with
// the line's own sequence), `plain` is what a caller without colour sees.
struct MarkedText {
  std::string coloured;
  std::string plain;
};
// The pure part of displayText: letter case, the line's colour and blink, and the
// mark-up pairs (skipped when `markup` is 0; with `echoRaw` the prefixes are still taken
// out of `plain` but no pair is read).
MarkedText renderMarkup(std::string_view text, const TextOptions& options, bool colorWanted, bool echoRaw);

void displayText(DisplayContext& ctx, std::string_view text, const TextOptions& options);
void displayText(DisplayContext& ctx, std::string_view text, int foreground, int background, int blink,
                 int beep, int row, int column, int newLine, int centre, int letterCase, int markup);
void newLines(DisplayContext& ctx, int count);
// Shows display.lineText in lineColour on lineBackground with mark-up, ending the line
// when lineNewLine is set; then lineBackground = 0 and lineNewLine = 1.
void showLine(DisplayContext& ctx);
// The same with the text, colour and line break given (lineColour keeps the colour).
void showLine(DisplayContext& ctx, std::string_view text, int colour, bool newLine = true);

// Raw bytes to the caller (nothing in local mode); a hang-up seen while sending leads to
// the carrier watch.
void sendToCaller(DisplayContext& ctx, std::string_view bytes);
// Takes a hang-up noted by the line: runs onCarrierLost when the watch is armed.
void takeCarrierSignal(DisplayContext& ctx);

}  // namespace grapplon::display
