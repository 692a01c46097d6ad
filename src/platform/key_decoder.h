// Turns the raw bytes a terminal sends for the sysop's keys into named keys: the
// escape sequences of xterm, vt220 and the Linux console through the one recogniser
// (F-keys, arrows, Home/End, PgUp/PgDn, Ins/Del), ESC followed by a letter or digit as
// Alt with it, and UTF-8 (or the meta bit) for bytes of 128 and above. It never waits:
// it is told the time with every byte, and a lone ESC is given up as the ESC key once
// kEscTimeout has passed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/escape_sequences.h"
#include "platform/keys.h"

namespace grapplon::platform {

class KeyDecoder {
 public:
  // How the terminal sends bytes of 128 and above: as UTF-8 (turned into CP437 where
  // the character has a CP437 byte, dropped otherwise), or as Alt held down (the meta
  // bit: byte 128 + c is Alt with c).
  enum class HighBytes { utf8, meta };

  // The quiet interval after which an unfinished sequence (or a lone ESC) is given up.
  static constexpr double kEscTimeout = 0.05;

  explicit KeyDecoder(HighBytes high = HighBytes::utf8)
      : high_(high), sequences_({.quietSeconds = kEscTimeout, .linuxFunctionKeys = true}) {}

  // Feeds one byte received at `now` (seconds on a steady count) and appends the keys it
  // completes: none, one, or two (an ESC that began nothing, and the key after it).
  void onByte(uint8_t b, double now, std::deque<Key>& keys);
  // Tells the decoder the time: a lone ESC that has waited out its time comes out as the
  // ESC key, "ESC O" alone as Alt-O; anything else left unfinished is dropped.
  void onDeadline(double now, std::deque<Key>& keys);
  // When onDeadline should next be called, or nullopt when nothing is pending.
  std::optional<double> deadline() const;
  bool pending() const { return sequences_.inSequence() || need_ > 0; }

 private:
  class Keys;
  void plainByte(uint8_t b, double now, std::deque<Key>& keys);
  void utf8Byte(uint8_t b, double now, std::deque<Key>& keys);

  HighBytes high_;
  EscapeRecogniser sequences_;
  char32_t code_ = 0;  // UTF-8 character being assembled
  int need_ = 0;       // continuation bytes still expected
  int length_ = 0;     // bytes of it so far
  double utf8Started_ = 0;
};

}  // namespace grapplon::platform
