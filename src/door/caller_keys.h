// The caller's keys as terminals send them: an arrow, Home, End, an F-key or Delete comes
// as an escape sequence (CSI "ESC [ ... final" or SS3 "ESC O x"), read by the one
// recogniser. Each sequence is taken whole, so none of its bytes enters an answer, and
// comes out as the named key it is (the keypad's characters in their SS3 form come out
// as nothing); an overlong one is dropped to its final byte, and one left unfinished for
// kQuietSeconds is abandoned, so what follows is text. The ESC byte itself goes on as it
// came, so a bare ESC reaches the answer loop as before. Told the time with every byte.
#pragma once

#include "platform/escape_sequences.h"
#include "platform/keys.h"

namespace grapplon::door {

class CallerKeyFilter {
 public:
  // A "[" or "O" counts as the start of a sequence only this soon after the ESC, and a
  // sequence goes on only while its bytes come this close; later, what comes is text.
  static constexpr double kQuietSeconds = 0.5;

  // One byte from the caller's line, received at `now` (seconds on a steady count): the
  // key it gives (a character, a named key), or Key::none while a sequence is read.
  platform::Key onByte(unsigned char b, double now);

 private:
  class Keys;
  platform::EscapeRecogniser sequences_{{.quietSeconds = kQuietSeconds, .linuxFunctionKeys = true}};
};

// True for the keys that erase the last character: BS (8) and DEL (127), which PuTTY,
// xterm and Linux telnet send for the Backspace key.
inline bool isEraseKey(platform::Key k) {
  return k == platform::characterKey(8) || k == platform::characterKey(127);
}

}  // namespace grapplon::door
