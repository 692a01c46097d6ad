// displayText and its companions: where each piece of output goes (the caller's line,
// the local console device, or both), the tracked caller cursor, and line ends.
#include "display/display.h"

#include <algorithm>

#include "display/ansi_codes.h"
#include "platform/colours.h"

namespace grapplon::display {

namespace {

constexpr int kLastCallerRow = 23;
constexpr int kLastCallerCol = 80;

int16_t narrow(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// A plain caller's stream has nothing the lean line could leave out: it goes as made.
bool leanFor(const DisplayContext& ctx) { return ctx.lean && ctx.session.AnsiOn; }

// Sends the caller what the lean line lets out for `step` (a call on it with the bytes
// to append to).
template <typename Step>
void throughLean(DisplayContext& ctx, Step step) {
  std::string out;
  step(*ctx.lean, out);
  if (!out.empty()) ctx.transport->send(out);
}

bool lineUsed(const DisplayContext& ctx) { return !ctx.session.LocalMode && ctx.transport; }

}  // namespace

void sendToCaller(DisplayContext& ctx, std::string_view bytes) {
  if (!lineUsed(ctx)) return;
  if (!ctx.session.AnsiOn) {
    int& col = ctx.display.plainColumn;
    for (char c : bytes) {
      if (c == '\r' || c == '\n' || c == ansi::kFormFeed) col = 1;
      else if (c == '\b') col = std::max(1, col - 1);
      else if (static_cast<unsigned char>(c) >= 32) ++col;
    }
  }
  if (leanFor(ctx)) throughLean(ctx, [&](LeanLine& l, std::string& out) { l.write(bytes, out); });
  else if (!bytes.empty()) ctx.transport->send(bytes);
  takeCarrierSignal(ctx);
}

void flushToCaller(DisplayContext& ctx) {
  if (!lineUsed(ctx)) return;
  if (leanFor(ctx)) throughLean(ctx, [](LeanLine& l, std::string& out) { l.settle(out); });
  ctx.transport->flush();
}

void chooseLeanLine(DisplayContext& ctx, bool lean) {
  if (lean) ctx.lean = std::make_unique<LeanLine>();
  else ctx.lean.reset();
}

void forgetCallerScreen(DisplayContext& ctx) {
  if (lineUsed(ctx) && leanFor(ctx)) throughLean(ctx, [](LeanLine& l, std::string& out) { l.forget(out); });
}

void sendAsItIs(DisplayContext& ctx, std::string_view bytes) {
  if (!lineUsed(ctx)) return;
  if (!leanFor(ctx)) {
    sendToCaller(ctx, bytes);
    return;
  }
  throughLean(ctx, [&](LeanLine& l, std::string& out) { l.asItIs(bytes, out); });
  takeCarrierSignal(ctx);
}

void settleCallerLine(DisplayContext& ctx) {
  if (!lineUsed(ctx)) return;
  if (leanFor(ctx)) throughLean(ctx, [](LeanLine& l, std::string& out) { l.settleAll(out); });
  ctx.transport->flush();
}

void takeCarrierSignal(DisplayContext& ctx) {
  if (ctx.display.takingCarrierSignal || !ctx.carrierWatchArmed || !ctx.onCarrierLost) return;
  if (!ctx.transport || !ctx.transport->carrierLost()) return;
  // The handler ends the session as a rule, by an exception; the flag comes down either way.
  struct Latch {
    bool& flag;
    explicit Latch(bool& f) : flag(f) { flag = true; }
    ~Latch() { flag = false; }
  } latch(ctx.display.takingCarrierSignal);
  ctx.onCarrierLost();
}

void displayText(DisplayContext& ctx, std::string_view text, const TextOptions& o) {
  auto& d = ctx.display;
  const auto& s = ctx.session;
  if (o.row != 0) d.cursorRow = narrow(o.row);
  if (o.column != 0) d.cursorCol = narrow(o.column);

  MarkedText t = renderMarkup(text, o, s.ColorWanted);

  d.cursorRow = std::clamp<int16_t>(d.cursorRow, 1, kLastCallerRow);
  d.cursorCol = std::clamp<int16_t>(d.cursorCol, 1, kLastCallerCol);
  if (o.centre && t.plain.size() <= 80) {
    const int n = 80 - static_cast<int>(t.plain.size());
    d.cursorCol = static_cast<int16_t>(n > 1 ? n / 2 : 1);
  }

  std::string out;
  if (s.AnsiOn) {
    out = ansi::cursorTo(d.cursorRow, d.cursorCol);
    out += s.ColorWanted ? t.coloured : t.plain;
    out += ansi::kReset;
  } else {
    out = t.plain;
    // Each positioned line of a plain caller's screen gets a line of its own: a text
    // placed on another row than the last one starts after a line break.
    if (o.row != 0 && !t.plain.empty()) {
      if (d.plainColumn > 1 && o.row != d.plainRow && !s.LocalMode) sendToCaller(ctx, ansi::kCrLf);
      d.plainRow = o.row;
    }
  }

  if (s.LocalDisplay) {
    ctx.console.locate(d.cursorRow, d.cursorCol);
    ctx.console.writeDevice(out);
  }
  if (!s.LocalMode) {
    if (o.beep) out += ansi::kBell;
    sendToCaller(ctx, out);
  }

  d.cursorCol = static_cast<int16_t>(std::min<size_t>(d.cursorCol + t.plain.size(), kLastCallerCol));
  if (o.newLine) newLines(ctx, 1);

  ctx.console.setColour(pc::kBrightWhite, pc::kBlack);
}

void newLines(DisplayContext& ctx, int count) {
  if (count < 1) return;
  auto& d = ctx.display;
  const auto& s = ctx.session;
  for (int i = 0; i < count; ++i) {
    if (!s.LocalMode) sendToCaller(ctx, ansi::kCrLf);
    if (s.LocalDisplay) ctx.console.newLine();
    ++d.cursorRow;
    if (d.cursorRow > kLastCallerRow) {
      // Past the caller's last row the screen scrolls: one more line break goes to the
      // caller.
      if (!s.LocalMode) sendToCaller(ctx, ansi::kCrLf);
      d.cursorRow = kLastCallerRow;
    }
  }
  d.cursorCol = 1;
}

void showLine(DisplayContext& ctx, std::string_view text, int colour, LineEnd end, int background) {
  displayText(ctx, text,
              {.foreground = narrow(colour),
               .background = narrow(background),
               .newLine = end == LineEnd::newLine,
               .markup = true});
}

}  // namespace grapplon::display
