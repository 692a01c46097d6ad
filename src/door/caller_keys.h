// The caller's keys as terminals send them: an arrow, Home, End, an F-key or Delete comes
// as an escape sequence (CSI "ESC [ ... final" or SS3 "ESC O x"). The filter takes each
// sequence whole, so none of its bytes enters an answer; Delete ("ESC [ 3 ~") erases as
// Backspace does. The ESC byte itself goes on as it came, so a bare ESC reaches the
// answer loop as before. A pure step function told the time with every byte.
#pragma once

#include <string>

namespace grapplon::door {

class CallerKeyFilter {
 public:
  enum class Kind { swallowed, byte, erase };
  struct Key {
    Kind kind;
    unsigned char byte = 0;  // for Kind::byte
  };

  // A "[" or "O" counts as the start of a sequence only this soon after the ESC; later it
  // is typed text after a bare ESC.
  static constexpr double kSequenceGap = 0.5;
  // A sequence this long without its final byte is garbage and is dropped.
  static constexpr size_t kMaxSequence = 16;

  // One byte from the caller's line, received at `now` (seconds on a steady count).
  Key onByte(unsigned char b, double now);

 private:
  enum class State { ground, escape, csi, ss3 };
  Key ground(unsigned char b, double now);

  State state_ = State::ground;
  double escapeAt_ = 0;
  std::string params_;
};

// True for the bytes that erase the last character: BS (8) and DEL (127), which PuTTY,
// xterm and Linux telnet send for the Backspace key.
inline bool isEraseByte(unsigned char b) { return b == 8 || b == 127; }

}  // namespace grapplon::door
