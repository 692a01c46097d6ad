/*
 * Decodes terminal input one byte at a time with a state machine. onByte gathers a sequence in
 * buffer_ until its last byte arrives, then finishCsi, finishSs3 or the tail of utf8Byte turns it
 * into a key text. reset brings the decoder back to ground, and a byte that breaks a sequence off
 * is fed to onByte again after it. The time in started_ belongs to the sequence's first byte, so
 * onDeadline and deadline allow one span for the whole sequence, however many bytes follow.
 */
#include "platform/key_decoder.h"

#include <charconv>
#include <string_view>

#include "platform/cp437.h"
#include "platform/local_console.h"

namespace grapplon::platform {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kScanShiftTab = 15, kScanAltO = 24, kScanF11 = 133, kScanF12 = 134;
constexpr uint8_t kScanCtrl2 = 3;  // what the PC gives for a NUL typed as Ctrl-2

// The first number of a sequence's parameters ("15;2" gives 15), 0 when there is none.
int firstParam(std::string_view params) {
  // from_chars leaves v alone when there are no digits or the number does not fit an int, so both
  // cases give 0, for which tildeKey has no key.
  int v = 0;
  std::from_chars(params.data(), params.data() + params.size(), v);
  return v;
}

std::optional<std::string> ext(uint8_t code) { return extendedKey(code); }

// Cursor and function keys shared by CSI and SS3 forms, by final byte.
std::optional<std::string> cursorKey(uint8_t final) {
  switch (final) {
    case 'A': return ext(scan::kUp);
    case 'B': return ext(scan::kDown);
    case 'C': return ext(scan::kRight);
    case 'D': return ext(scan::kLeft);
    case 'H': return ext(scan::kHome);
    case 'F': return ext(scan::kEnd);
    case 'P': return ext(scan::kF1);
    case 'Q': return ext(scan::kF2);
    case 'R': return ext(scan::kF3);
    case 'S': return ext(scan::kF4);
    default: return std::nullopt;
  }
}

// ESC [ n ~ keys of vt220 and xterm.
std::optional<std::string> tildeKey(int n) {
  // The numbers have gaps, such as 16 and 22, so F5 to F12 cannot be worked out by adding to a
  // base.
  switch (n) {
    case 1: case 7: return ext(scan::kHome);
    case 2: return ext(scan::kInsert);
    case 3: return ext(scan::kDelete);
    case 4: case 8: return ext(scan::kEnd);
    case 5: return ext(scan::kPageUp);
    case 6: return ext(scan::kPageDown);
    case 11: return ext(scan::kF1);
    case 12: return ext(scan::kF2);
    case 13: return ext(scan::kF3);
    case 14: return ext(scan::kF4);
    case 15: return ext(scan::kF5);
    case 17: return ext(scan::kF6);
    case 18: return ext(scan::kF7);
    case 19: return ext(scan::kF8);
    case 20: return ext(scan::kF9);
    case 21: return ext(scan::kF10);
    case 23: return ext(kScanF11);
    case 24: return ext(kScanF12);
    default: return std::nullopt;
  }
}

}  // namespace

// Letters in one keyboard row have consecutive scan codes, so the code is the row's first plus the
// position: 'd' becomes 'D', found at 2 in the second row, giving 30 + 2 = 32.
uint8_t altScanCode(uint8_t c) {
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr uint8_t kFirst[] = {16, 30, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  for (int r = 0; r < 3; ++r) {
    const size_t at = kRows[r].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<uint8_t>(kFirst[r] + at);
  }
  // '1' to '9' give 120 to 128. '0' comes after '9' on the keyboard, so it has 129 and needs its
  // own case.
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  return 0;
}

// Callers copy what they still need from buffer_ and code_ before this. started_ may stay stale,
// since it is read only outside ground.
void KeyDecoder::reset() {
  state_ = State::ground;
  buffer_.clear();
  code_ = 0;
  need_ = 0;
}

// ENTER and backspace each arrive in two forms and leave in one. A NUL cannot go out as itself,
// because byte 0 introduces an extended key.
std::optional<std::string> KeyDecoder::single(uint8_t b) {
  if (b == '\r' || b == '\n') return std::string("\r");
  if (b == 127 || b == '\b') return std::string("\b");
  if (b == 0) return ext(kScanCtrl2);
  return std::string(1, static_cast<char>(b));
}

std::optional<std::string> KeyDecoder::altOf(uint8_t b) {
  const uint8_t code = altScanCode(b);
  if (code == 0) return std::nullopt;  // an Alt combination the PC keyboard has no code for
  return ext(code);
}

std::optional<std::string> KeyDecoder::onByte(uint8_t b, double now) {
  switch (state_) {
    case State::ground:
      if (b == kEsc) {
        state_ = State::escape;
        buffer_.assign(1, static_cast<char>(b));
        started_ = now;
        return std::nullopt;
      }
      if (b < 0x80) return single(b);
      // For example, 0xE1 loses its top bit to become 'a', which is Alt-A, scan code 30.
      if (high_ == HighBytes::meta) return altOf(b & 0x7F);
      return utf8Byte(b, now);

    case State::escape:
      // Both bytes are ambiguous here: ESC O may be Alt-O or the start of an SS3 key. The next
      // byte or onDeadline settles it.
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::csi : State::ss3;
        buffer_.push_back(static_cast<char>(b));
        return std::nullopt;
      }
      if (b == kEsc) {  // ESC ESC: the first was a key of its own
        // The second ESC gets a full wait of its own; state_ and buffer_ already describe it.
        started_ = now;
        return std::string(1, static_cast<char>(kEsc));
      }
      reset();
      if (b >= 0x80) return onByte(b, now);
      return altOf(b);

    case State::csi:
    case State::ss3: {
      if (b < 0x20) {  // a control byte breaks the sequence off and counts by itself
        reset();
        return onByte(b, now);
      }
      // The second '[' of a linux console key lies in the range of final bytes, so without this
      // test ESC [ [ A would end early and its 'A' would be typed as a letter.
      const bool linuxFKey = state_ == State::csi && buffer_ == "\x1b[" && b == '[';
      // Past the limit bytes are still consumed, though not stored, until a final byte comes.
      // Otherwise the rest of the garbage would come out as keys.
      if (buffer_.size() < kMaxSequence) buffer_.push_back(static_cast<char>(b));
      if (linuxFKey || b < 0x40 || b > 0x7E) return std::nullopt;
      const bool overlong = buffer_.size() >= kMaxSequence;
      const State was = state_;
      // Drops the two introducing bytes and the final one: ESC [ 15;2~ has seven bytes, leaving
      // the four of "15;2". At least three bytes are present here, so the length cannot go below
      // zero.
      const std::string params = buffer_.substr(2, buffer_.size() - 3);
      reset();
      if (overlong) return std::nullopt;
      if (was == State::ss3) return finishSs3(b);
      if (params.starts_with('[')) {  // linux console F1-F5: ESC [ [ A..E
        // F1 to F5 have consecutive scan codes, so 'C' gives 59 + 2 = 61, which is F3.
        if (params.size() == 1 && b >= 'A' && b <= 'E') return ext(static_cast<uint8_t>(scan::kF1 + (b - 'A')));
        return std::nullopt;
      }
      return finishCsi(b, params);
    }

    case State::utf8:
      return utf8Byte(b, now);
  }
  return std::nullopt;
}

// Modifiers are ignored: "15;2" before '~' gives plain F5, and "1;5" before 'A' gives plain Up.
std::optional<std::string> KeyDecoder::finishCsi(uint8_t final, std::string_view params) {
  if (final == '~') return tildeKey(firstParam(params));
  if (final == 'Z') return ext(kScanShiftTab);
  return cursorKey(final);
}

std::optional<std::string> KeyDecoder::finishSs3(uint8_t final) {
  // The keypad in application mode: ESC O p..y are 0..9, M is ENTER, j..o are * + , - . /
  if (final >= 'p' && final <= 'y') return std::string(1, static_cast<char>('0' + (final - 'p')));
  if (final == 'M') return std::string("\r");
  if (final >= 'j' && final <= 'o') return std::string(1, "*+,-./"[final - 'j']);
  return cursorKey(final);
}

std::optional<std::string> KeyDecoder::utf8Byte(uint8_t b, double now) {
  if (state_ != State::utf8) {
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, so they are refused here and the
    // later overlong test need look only at lengths 3 and 4.
    if (b >= 0xC2 && b <= 0xDF) { need_ = 1; code_ = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { need_ = 2; code_ = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { need_ = 3; code_ = b & 0x07; }
    else return std::nullopt;  // not a lead byte
    state_ = State::utf8;
    buffer_.assign(1, static_cast<char>(b));
    started_ = now;
    return std::nullopt;
  }
  if ((b & 0xC0) != 0x80) {  // the character broke off; this byte starts afresh
    reset();
    return onByte(b, now);
  }
  buffer_.push_back(static_cast<char>(b));
  // Each continuation byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 0x29 gives 0xE9.
  code_ = (code_ << 6) | (b & 0x3F);
  if (--need_ > 0) return std::nullopt;
  const size_t length = buffer_.size();
  const char32_t u = code_;
  reset();
  const bool overlong = (length == 3 && u < 0x800) || (length == 4 && u < 0x10000);
  if (overlong || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return std::nullopt;
  const int cp = unicodeToCp437(u);
  if (cp <= 0) return std::nullopt;  // no CP437 byte shows it
  return std::string(1, static_cast<char>(cp));
}

std::optional<std::string> KeyDecoder::onDeadline(double now) {
  // A sequence begun at 10.00 is left alone at 10.03 and settled at 10.06.
  if (state_ == State::ground || now - started_ < kEscTimeout) return std::nullopt;
  const std::string was = buffer_;
  reset();
  if (was == "\x1b") return std::string(1, static_cast<char>(kEsc));
  if (was == "\x1bO") return ext(kScanAltO);  // ESC O and nothing more: Alt-O
  return std::nullopt;                        // an unfinished sequence
}

std::optional<double> KeyDecoder::deadline() const {
  if (state_ == State::ground) return std::nullopt;
  return started_ + kEscTimeout;
}

}  // namespace grapplon::platform
