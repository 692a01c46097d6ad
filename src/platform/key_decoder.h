// Turns the raw bytes a terminal sends for the sysop's keys into PC key texts: one
// character, or byte 0 and the scan code for an extended key. It knows xterm, vt220 and
// linux-console sequences for F1-F12, arrows, Home/End, PgUp/PgDn, Ins/Del, and ESC
// followed by a letter as Alt-letter. It never waits: it is told the time with every
// byte, and a lone ESC is given up as the ESC key once kEscTimeout has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grapplon::platform {

class KeyDecoder {
 public:
  // How the terminal sends bytes of 128 and above: as UTF-8 (turned into CP437 where
  // the character has a CP437 byte, dropped otherwise), or as Alt held down (the meta
  // bit: byte 128 + c is Alt with c).
  enum class HighBytes { utf8, meta };

  static constexpr double kEscTimeout = 0.05;
  // A started sequence longer than this is garbage and is dropped.
  static constexpr size_t kMaxSequence = 16;

  explicit KeyDecoder(HighBytes high = HighBytes::utf8) : high_(high) {}

  // Feeds one byte received at `now` (seconds on a steady count). Returns the key it
  // completes, if any. Call onDeadline(now) first when deadline() has passed, so that a
  // lone ESC comes out before the byte that follows it.
  std::optional<std::string> onByte(uint8_t b, double now);
  // Tells the decoder the time; returns ESC when a lone ESC has waited out its time.
  // A sequence left unfinished at its deadline is dropped.
  std::optional<std::string> onDeadline(double now);
  // When onDeadline should next be called, or nullopt when nothing is pending.
  std::optional<double> deadline() const;
  bool pending() const { return !buffer_.empty(); }

 private:
  enum class State { ground, escape, csi, ss3, utf8 };

  std::optional<std::string> single(uint8_t b);
  std::optional<std::string> finishCsi(uint8_t final, std::string_view params);
  std::optional<std::string> finishSs3(uint8_t final);
  std::optional<std::string> altOf(uint8_t b);
  std::optional<std::string> utf8Byte(uint8_t b, double now);
  void reset();

  HighBytes high_;
  State state_ = State::ground;
  std::string buffer_;  // bytes of the sequence in progress
  double started_ = 0;
  char32_t code_ = 0;   // UTF-8 character being assembled
  int need_ = 0;        // continuation bytes still expected
};

// The PC scan code that Alt gives with `c` (a letter in either case or a digit), or 0.
uint8_t altScanCode(uint8_t c);

}  // namespace grapplon::platform
