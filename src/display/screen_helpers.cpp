// Clearing the caller's and the sysop's screen, clearing one line from a column, framed
// boxes with a title, fill and shadow, and the copy of the local screen taken before a
// shell or a chat. Every piece a caller sees goes through displayText, so the tracked
// caller cursor stays in step.
#include "display/screen_helpers.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "display/ansi_codes.h"
#include "display/display.h"
#include "display/status_line.h"
#include "platform/colours.h"

namespace grapplon::display {

namespace {

// The frame characters of one border style (CP437 codes).
struct Frame {
  unsigned char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, titleLeft, titleRight;
};

constexpr Frame kFrames[] = {
    {218, 191, 192, 217, 179, 196, 180, 195},  // 1: single lines
    {201, 187, 200, 188, 186, 205, 181, 198},  // 2: double lines
    {214, 183, 211, 189, 186, 196, 180, 195},  // 3: double vertical, single horizontal
    {213, 184, 212, 190, 179, 205, 181, 198},  // 4: single vertical, double horizontal
};

std::string glyph(unsigned char c) { return std::string(1, static_cast<char>(c)); }
std::string repeat(unsigned char c, int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), static_cast<char>(c));
}

// A piece of a box: no mark-up, blink, bell, centring or line break. Row and column 0
// let it follow the previous piece.
void piece(DisplayContext& ctx, std::string_view text, int fg, int bg, int row = 0, int col = 0) {
  displayText(ctx, text, {.foreground = fg, .background = bg, .row = row, .column = col});
}

// Repaints cells (row, c1..c2) darkened on the shadow colour, reading back from the local
// screen what lies there. Only rows of the caller's screen get a shadow: a row below it
// would be drawn over the last caller row instead.
void shadowSegment(DisplayContext& ctx, int row, int c1, int c2, int shadowColour) {
  if (row < 1 || row > 23) return;
  const auto& screen = ctx.console.screen();
  std::string text;
  int f = 0;
  for (int c = std::max(c1, 1); c <= c2 && c <= platform::kScreenCols; ++c) {
    const auto& cell = screen.cell(row, c);
    text.push_back(static_cast<char>(cell.ch));
    f = platform::attributeForeground(cell.attr);
  }
  if (text.empty()) return;
  piece(ctx, text, f >= 9 ? f - 8 : 8, shadowColour, row, c1);
}

}  // namespace

void clearScreen(DisplayContext& ctx, int background) {
  auto& d = ctx.display;
  const auto& s = ctx.session;
  d.cursorRow = 1;
  d.cursorCol = 1;
  int b = background;
  if (b >= 32)
    b = 0;
  else if (b >= 24)
    b -= 24;
  else if (b >= 16)
    b -= 16;
  else if (b >= 8)
    b -= 8;

  const std::string clear =
      colourSequence(pc::kBrightWhite, b, s.ColorWanted) + std::string(ansi::kClearScreen);
  if (!s.LocalMode) sendToCaller(ctx, s.AnsiOn ? clear : std::string(1, ansi::kFormFeed));
  if (s.LocalDisplay) {
    ctx.console.locate(1, 1);
    if (s.AnsiOn)
      ctx.console.writeDevice(clear + std::string(ansi::kCrLf));
    else
      ctx.console.clear();
    keepTimeAccount(ctx);
    drawStatusLine(ctx);
  }
}

void clearToEol(DisplayContext& ctx, const LineClear& from) {
  const int row = from.row, column = from.column, background = from.background;
  if (row < 1 || row > 23 || column < 1 || column > 80) return;
  auto& d = ctx.display;
  const auto& s = ctx.session;
  const std::string erase =
      colourSequence(pc::kBrightWhite, background, s.ColorWanted) + std::string(ansi::kClearToEndOfLine);
  if (s.LocalDisplay && s.AnsiOn) {
    // No line break after it: on row 23 one would scroll the sysop's caller window, and
    // the local cursor is put back below anyway.
    ctx.console.locate(row, column);
    ctx.console.writeDevice(erase);
  }
  if (!s.LocalMode) {
    displayText(ctx, "", {.foreground = pc::kBlack, .row = row, .column = column});
    if (s.AnsiOn) sendToCaller(ctx, erase);
  }
  displayText(ctx, "", {.foreground = pc::kBlack, .row = d.cursorRow, .column = d.cursorCol});
  ctx.console.locate(d.cursorRow, d.cursorCol);
}

void drawBox(DisplayContext& ctx, const BoxOptions& box) {
  const int style = static_cast<int>(box.style);
  if (style < 1 || style > 4) throw std::invalid_argument("drawBox: border style " + std::to_string(style));
  const int top = box.top, left = box.left, bottom = box.bottom, right = box.right;
  const Frame& b = kFrames[style - 1];
  const int w = right - left - 1;
  const int fillForeground = box.fillForeground, fillBackground = box.fillBackground;
  const bool filled = fillForeground != 0 || fillBackground != 0;
  const int shadowColour = box.shadow;
  const bool shadow = shadowColour >= 0 && shadowColour <= 7;
  const int bf = box.borderForeground, bb = box.borderBackground;
  const std::string_view title = box.title;

  const bool titled = !title.empty() && static_cast<int>(title.size()) <= w - 4;
  if (titled) {
    const std::string t = " " + std::string(title) + " ";
    const int d = w - static_cast<int>(t.size());
    const int v = d / 2 - 1;
    piece(ctx, glyph(b.topLeft) + repeat(b.horizontal, v) + glyph(b.titleLeft), bf, bb, top, left);
    piece(ctx, t, box.titleForeground, box.titleBackground);
    piece(ctx, glyph(b.titleRight) + repeat(b.horizontal, d % 2 != 0 ? v + 1 : v) + glyph(b.topRight), bf,
          bb);
  } else {
    piece(ctx, glyph(b.topLeft) + repeat(b.horizontal, w) + glyph(b.topRight), bf, bb, top, left);
  }

  for (int y = top + 1; y <= bottom - 1; ++y) {
    piece(ctx, glyph(b.vertical), bf, bb, y, left);
    if (filled) piece(ctx, repeat(box.fillChar, w), fillForeground, fillBackground);
    piece(ctx, glyph(b.vertical), bf, bb, y, right);
    if (shadow) shadowSegment(ctx, y, right + 1, right + 2, shadowColour);
  }

  piece(ctx, glyph(b.bottomLeft) + repeat(b.horizontal, w) + glyph(b.bottomRight), bf, bb, bottom, left);
  if (shadow) {
    shadowSegment(ctx, bottom, right + 1, right + 2, shadowColour);
    shadowSegment(ctx, bottom + 1, left + 2, right + 2, shadowColour);
  }
  if (filled) ctx.console.setColour(fillForeground, fillBackground);
}

SavedScreen saveScreen(DisplayContext& ctx) {
  // One text screen and no video pages or retrace to wait for: the model is copied whole.
  return ctx.console.screen().words();
}

}  // namespace grapplon::display
