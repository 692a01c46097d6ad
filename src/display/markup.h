// The in-line colour mark-up and the colour sequences, as pure functions of a text and
// its options: the coloured form for an ANSI caller and the plain form for the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/colours.h"

namespace grapplon::display {

// How displayText shows its text. Name only what differs from plain bright white on
// black at the cursor: displayText(ctx, text, {.foreground = pc::kLightRed, .newLine = true}).
enum class LetterCase : int8_t { asGiven = 0, upper = 1, lower = -1 };

struct TextOptions {
  int foreground = pc::kBrightWhite;  // with pc::kBlink added, it blinks
  int background = pc::kBlack;        // one of the dark eight
  bool blink = false;
  bool beep = false;     // a bell to the caller after the text
  int row = 0;           // 0: the cursor's row
  int column = 0;        // 0: the cursor's column
  bool newLine = false;  // ends the line after the text
  bool centre = false;   // centred on the 80 columns (a text of 80 or fewer)
  LetterCase letterCase = LetterCase::asGiven;
  bool markup = false;  // colour mark-up pairs are read
  // A typed echo: mark-up prefixes are still taken out of the plain form, but no pair is
  // read, so typed markers show as typed.
  bool echoRaw = false;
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
// Text a caller typed or a drop file gave (a name, a phrase), made to show exactly as it
// is inside a text that is read for mark-up: its marker and prefix characters are not
// read as colours, and stand in the output as typed. A text without any of them comes
// back unchanged. Use it only for what goes straight to displayText or showLine.
std::string literalText(std::string_view text);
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
// mark-up pairs (skipped without `markup`; with `echoRaw` the prefixes are still taken
// out of `plain` but no pair is read).
MarkedText renderMarkup(std::string_view text, const TextOptions& options, bool colorWanted);

}  // namespace grapplon::display
