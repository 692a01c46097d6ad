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
// Whether showLine ends the line, or leaves the cursor behind the text (where a question
// waits for its answer, or where the next piece of the line follows).
enum class LineEnd { newLine, none };
// The game's short form of displayText: the text with mark-up in the colour, at the
// cursor.
//   e.g. showLine(ctx, " Enter the NUMBER of the Opponent You Wish to Wrestle : ", pc::kLightRed,
//   LineEnd::none);
void showLine(DisplayContext& ctx, std::string_view text, int colour, LineEnd end = LineEnd::newLine,
              int background = pc::kBlack);

// Raw bytes to the caller (nothing in local mode); a hang-up seen while sending leads to
// the carrier watch. The line gathers them; flushToCaller sends what it holds.
void sendToCaller(DisplayContext& ctx, std::string_view bytes);
// Sends everything gathered for the caller. Called before every wait, so nothing sits
// unsent while the door waits for the caller or the clock.
void flushToCaller(DisplayContext& ctx);
// Takes a hang-up noted by the line: runs onCarrierLost when the watch is armed.
void takeCarrierSignal(DisplayContext& ctx);

// The caller's line from now on: through the lean line (only what changes an ANSI
// caller's screen is sent), or the door's stream exactly as it is made. A new lean line
// knows nothing of the caller's screen.
void chooseLeanLine(DisplayContext& ctx, bool lean);
// The door can no longer be sure what the caller's screen shows (a chat or a shell has
// been, a screen file was shown, the line was opened again): the lean line sends the
// next output whole. Nothing without it.
void forgetCallerScreen(DisplayContext& ctx);
// Bytes the door passes on without knowing what they draw (a screen file): sent exactly
// as they are, the lean line settled before them and knowing nothing after them.
void sendAsItIs(DisplayContext& ctx, std::string_view bytes);
// Before the line is given back: the caller's terminal left exactly as the door's
// stream leaves it, colours too, and everything sent.
void settleCallerLine(DisplayContext& ctx);

}  // namespace grapplon::display
