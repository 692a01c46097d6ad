// The one recogniser of ECMA-48 escape sequences (7-bit): ESC, CSI "ESC [", SS3 "ESC O",
// their parameters, intermediates and final byte. Its consumers (the caller's key
// filter, the sysop's key decoder, the console's ANSI.SYS interpreter) are told what it
// found through a handler, one byte at a time, and decide what each thing means.
//
// What it holds to, whatever arrives:
// - Parameters are bounded: at most kMaxParameters are kept, each saturating at
//   kMaxParameterValue. A sequence past a bound is still read to its final byte and
//   reported whole, marked `overflowed`, so that none of it is taken for text.
// - A byte that cannot continue a sequence (a C0 control, a byte of 128 or above) breaks
//   it off and is then taken as if no sequence had begun; CAN and SUB cancel it and go
//   no further; ESC starts a new one; DEL is ignored inside it.
// - With a quiet interval, a sequence still unfinished that long after its last byte is
//   abandoned, whatever state it is in: what comes after it is text.
// - 0x9B is no introducer: on a CP437 or UTF-8 line it is a character or part of one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace grapplon::platform {

struct EscapeSequence {
  static constexpr int kMaxParameters = 16;
  static constexpr int kMaxParameterValue = 9999;
  static constexpr int kMaxIntermediates = 2;

  enum class Kind : uint8_t { csi, ss3 };
  Kind kind = Kind::csi;
  // A private marker ("<", "=", ">", "?") before the parameters, or with the Linux
  // console's function keys (ESC [ [ A) "["; 0 for none.
  char leader = 0;
  // Parameters given (0 when none), their values (an omitted one is 0), and the first
  // intermediate byte with the count of them.
  int count = 0;
  std::array<int, kMaxParameters> params{};
  uint8_t intermediate = 0;
  int intermediates = 0;
  uint8_t final = 0;  // 0 while unfinished
  bool overflowed = false;  // past a bound: too many parameters, a value too large, too many intermediates
  bool malformed = false;   // bytes out of order: a parameter after an intermediate, a marker inside, ":"

  // Parameter i, with 0 or a missing parameter read as `dflt`.
  int param(int i, int dflt) const {
    if (i >= count || i >= kMaxParameters || params[i] == 0) return dflt;
    return params[i];
  }
  // A sequence of the plain form: no marker, no intermediates, nothing past a bound or out of order.
  bool plain() const { return leader == 0 && intermediates == 0 && !overflowed && !malformed; }
};

class EscapeHandler {
 public:
  virtual ~EscapeHandler() = default;
  // A byte outside any sequence: text, a control, a byte of 128 or above.
  virtual void plain(uint8_t b) = 0;
  // An ESC has started something (its meaning comes later).
  virtual void escapeBegun() {}
  // An ESC that began nothing: another ESC, a control or a high byte followed it, or the
  // quiet interval passed (the ESC key).
  virtual void escapeAlone() {}
  // ESC and one byte of 0x20-0x7F that starts no CSI or SS3 ("ESC x").
  virtual void escaped(uint8_t b) { (void)b; }
  // A CSI or SS3 through its final byte.
  virtual void sequence(const EscapeSequence& s) = 0;
  // A CSI or SS3 left unfinished: broken off or cancelled by a byte, or given up after
  // the quiet interval (`quiet`).
  virtual void abandoned(const EscapeSequence& partial, bool quiet) {
    (void)partial;
    (void)quiet;
  }
};

class EscapeRecogniser {
 public:
  struct Options {
    // An unfinished sequence is abandoned once this long has passed since its last
    // byte; 0: never (a stream with no time, such as output).
    double quietSeconds = 0;
    // "ESC [ [" and one byte: the Linux console's F1-F5, reported with leader "[".
    bool linuxFunctionKeys = false;
  };

  EscapeRecogniser() = default;
  explicit EscapeRecogniser(Options options) : options_(options) {}

  // One byte received at `now` (seconds on a steady count). A sequence whose quiet
  // interval has passed is abandoned first.
  void feed(uint8_t b, double now, EscapeHandler& handler);
  // Bytes of a stream that has no time (output to the console).
  void feed(std::string_view bytes, EscapeHandler& handler);
  // Abandons a sequence whose quiet interval has passed by `now`.
  void expire(double now, EscapeHandler& handler);
  // When the sequence in progress is abandoned without another byte; nullopt when none
  // is in progress or there is no quiet interval.
  std::optional<double> deadline() const;
  bool inSequence() const { return state_ != State::ground; }
  // Forgets a sequence in progress, reporting nothing.
  void reset() { state_ = State::ground; }

 private:
  enum class State : uint8_t { ground, escape, sequence };

  void start(EscapeSequence::Kind kind);
  void sequenceByte(uint8_t b, EscapeHandler& handler);
  void parameterByte(uint8_t b);
  void abandon(EscapeHandler& handler, bool quiet);

  Options options_{};
  State state_ = State::ground;
  EscapeSequence seq_;
  bool pastLastParameter_ = false;
  double lastByteAt_ = 0;
};

}  // namespace grapplon::platform
