#include "platform/ansi_sys.h"

#include <algorithm>

#include "platform/colours.h"

// The console device's ANSI.SYS subset (docs/ansi_sys.md lists it). A sequence is
// ESC [ parameters final-byte; the final byte picks the handler from kCsiTable.
namespace grapplon::platform {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCan = 0x18, kSub = 0x1A;

bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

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

void AnsiSysInterpreter::feed(std::string_view bytes) {
  for (char c : bytes) onByte(static_cast<unsigned char>(c));
}

void AnsiSysInterpreter::onByte(unsigned char b) {
  switch (state_) {
    case State::ground:
      if (b == kEsc)
        state_ = State::escape;
      else
        screen_.putChar(b);
      return;
    case State::escape:
      if (b == '[') {
        resetParams();
        state_ = State::csi;
      } else if (b == kEsc) {
        // a second ESC starts the sequence again
      } else if (b < 0x20) {
        state_ = State::ground;
        onByte(b);
      } else {
        state_ = State::ground;  // ESC and one byte we do not support: dropped
      }
      return;
    case State::csi:
    case State::csiIgnore:
      onCsiByte(b);
      return;
  }
}

void AnsiSysInterpreter::onCsiByte(unsigned char b) {
  if (b < 0x20) {
    // A control byte breaks off the sequence; it then acts as plain output would.
    state_ = State::ground;
    if (b == kEsc)
      state_ = State::escape;
    else if (b != kCan && b != kSub)
      screen_.putChar(b);
    return;
  }
  if (isFinal(b)) {
    const bool valid = state_ == State::csi;
    state_ = State::ground;
    if (valid) dispatch(b);
    return;
  }
  if (state_ == State::csiIgnore) return;
  if (b >= '0' && b <= '9') {
    if (paramCount_ == 0) paramCount_ = 1;
    const int i = paramCount_ - 1;
    if (i < kMaxParams) params_[i] = std::min(params_[i] * 10 + (b - '0'), kMaxParamValue);
  } else if (b == ';') {
    if (paramCount_ == 0) paramCount_ = 1;
    if (paramCount_ <= kMaxParams) ++paramCount_;  // later ones are counted no further
  } else if (b >= 0x3C && b <= 0x3F && paramCount_ == 0 && !privateMode_) {
    privateMode_ = true;  // ESC [ ? ... : a private mode, which we do not support
  } else {
    state_ = State::csiIgnore;  // intermediates, ':' or a misplaced marker
  }
}

void AnsiSysInterpreter::resetParams() {
  params_.fill(0);
  paramCount_ = 0;
  privateMode_ = false;
}

int AnsiSysInterpreter::param(int i, int dflt) const {
  if (i >= std::min(paramCount_, kMaxParams)) return dflt;
  return params_[i] == 0 ? dflt : params_[i];
}

void AnsiSysInterpreter::dispatch(unsigned char final) {
  if (privateMode_) return;
  for (const Entry& e : kCsiTable)
    if (e.final == final) {
      (this->*e.handler)();
      return;
    }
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
  const int count = std::max(1, std::min(paramCount_, kMaxParams));
  for (int i = 0; i < count; ++i) {
    const int v = params_[i];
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
