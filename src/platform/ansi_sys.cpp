#include "platform/ansi_sys.h"

#include <algorithm>

#include "platform/colours.h"

// The console device's ANSI.SYS subset (docs/ansi_sys.md lists it). A sequence is
// ESC [ parameters final-byte; the final byte picks the handler from kCsiTable.
namespace grapplon::platform {

const std::array<AnsiSysInterpreter::Entry, 14> AnsiSysInterpreter::kCsiTable = {{
    {'H', &AnsiSysInterpreter::cursorPosition},
    {'f', &AnsiSysInterpreter::cursorPosition},
    {'A', &AnsiSysInterpreter::cursorUp},
    {'B', &AnsiSysInterpreter::cursorDown},
    {'C', &AnsiSysInterpreter::cursorForward},
    {'D', &AnsiSysInterpreter::cursorBack},
    {'s', &AnsiSysInterpreter::saveCursor},
    {'u', &AnsiSysInterpreter::restoreCursor},
    {'J', &AnsiSysInterpreter::eraseDisplay},
    {'K', &AnsiSysInterpreter::eraseLine},
    {'m', &AnsiSysInterpreter::selectGraphicRendition},
    {'n', &AnsiSysInterpreter::ignore},  // device status report: nobody to answer
    {'h', &AnsiSysInterpreter::ignore},  // set mode
    {'l', &AnsiSysInterpreter::ignore},  // reset mode
}};

void AnsiSysInterpreter::feed(std::string_view bytes) { sequences_.feed(bytes, *this); }

// Text and control bytes act as the console does; CAN and SUB that cancel a sequence
// never get here, nor does an ESC and the byte after it that ANSI.SYS has no use for.
void AnsiSysInterpreter::plain(uint8_t b) { screen_.putChar(b); }

void AnsiSysInterpreter::sequence(const EscapeSequence& s) {
  // Only CSI sequences of the plain form, bounded parameters taken as they are (the
  // first kMaxParams, each saturated); private modes, intermediates and SS3 are dropped.
  if (s.kind != EscapeSequence::Kind::csi || s.leader != 0 || s.intermediates != 0 || s.malformed) return;
  current_ = &s;
  for (const Entry& e : kCsiTable)
    if (e.final == s.final) {
      (this->*e.handler)();
      break;
    }
  current_ = nullptr;
}

void AnsiSysInterpreter::cursorPosition() { screen_.moveCursor(param(0, 1), param(1, 1)); }
void AnsiSysInterpreter::cursorUp() { screen_.moveCursor(screen_.cursorRow() - param(0, 1), screen_.cursorCol()); }
void AnsiSysInterpreter::cursorDown() { screen_.moveCursor(screen_.cursorRow() + param(0, 1), screen_.cursorCol()); }
void AnsiSysInterpreter::cursorForward() { screen_.moveCursor(screen_.cursorRow(), screen_.cursorCol() + param(0, 1)); }
void AnsiSysInterpreter::cursorBack() { screen_.moveCursor(screen_.cursorRow(), screen_.cursorCol() - param(0, 1)); }

void AnsiSysInterpreter::saveCursor() {
  savedRow_ = screen_.cursorRow();
  savedCol_ = screen_.cursorCol();
}

void AnsiSysInterpreter::restoreCursor() { screen_.moveCursor(savedRow_, savedCol_); }

// ANSI.SYS clears the whole screen for every form of J.
void AnsiSysInterpreter::eraseDisplay() { screen_.clearAll(); }

void AnsiSysInterpreter::eraseLine() { screen_.clearToEndOfLine(); }

uint8_t AnsiSysInterpreter::attributeOf(const Rendition& r) const {
  int fg = r.foreground, bg = r.background;
  if (r.reverse) std::swap(fg, bg);
  if (r.concealed) fg = bg;
  return static_cast<uint8_t>((r.blink ? 0x80 : 0) | (bg << 4) | (r.bright ? 8 : 0) | fg);
}

void AnsiSysInterpreter::selectGraphicRendition() {
  // The colour may have been set directly on the screen since our last change.
  if (screen_.attribute() != lastAttribute_) {
    const uint8_t a = screen_.attribute();
    rendition_ = Rendition{a & 7, (a >> 4) & 7, (a & 8) != 0, (a & 0x80) != 0, false, false};
  }
  const int count = std::max(1, std::min(current_->count, kMaxParams));
  for (int i = 0; i < count; ++i) {
    const int v = current_->params[static_cast<size_t>(i)];
    Rendition& r = rendition_;
    if (v == 0) r = Rendition{};
    else if (v == 1) r.bright = true;
    else if (v == 2 || v == 22) r.bright = false;
    else if (v == 5 || v == 6) r.blink = true;
    else if (v == 25) r.blink = false;
    else if (v == 7) r.reverse = true;
    else if (v == 27) r.reverse = false;
    else if (v == 8) r.concealed = true;
    else if (v == 28) r.concealed = false;
    else if (v >= 30 && v <= 37) r.foreground = pc::kAnsiOrder[v - 30];
    else if (v == 39)
      r.foreground = pc::kWhite;
    else if (v >= 40 && v <= 47) r.background = pc::kAnsiOrder[v - 40];
    else if (v == 49)
      r.background = pc::kBlack;
  }
  lastAttribute_ = attributeOf(rendition_);
  screen_.setAttribute(lastAttribute_);
}

}  // namespace grapplon::platform
