/*
 * Runs a three-state machine over incoming bytes: ground, just after an ESC, and inside a CSI or
 * SS3. Each feed first lets expire give up a stale sequence, then treats the byte by state; inside
 * a sequence the byte's range decides whether it breaks off, ends or extends it. The state and the
 * half-built sequence last between calls, so a sequence may arrive split over several feeds.
 * Handler methods are called from within feed or expire.
 */
#include "platform/escape_sequences.h"

namespace grapplon::platform {

namespace {
constexpr uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kDel = 0x7F;
}  // namespace

void EscapeRecogniser::feed(uint8_t b, double now, EscapeHandler& handler) {
  expire(now, handler);
  switch (state_) {
    case State::ground:
      if (b == kEsc) {
        state_ = State::escape;
        lastByteAt_ = now;
        handler.escapeBegun();
      } else {
        handler.plain(b);
      }
      return;
    case State::escape:
      lastByteAt_ = now;
      if (b == '[') {
        start(EscapeSequence::Kind::csi);
      } else if (b == 'O') {
        start(EscapeSequence::Kind::ss3);
      } else if (b == kEsc) {  // the first ESC was a key of its own; this one starts afresh
        handler.escapeAlone();
        handler.escapeBegun();
      } else if (b == kCan || b == kSub) {
        // The handler has had escapeBegun and now hears nothing more of this ESC: neither
        // escapeAlone nor plain.
        state_ = State::ground;
      } else if (b < 0x20 || b >= 0x80) {
        state_ = State::ground;
        handler.escapeAlone();
        handler.plain(b);
      } else {
        state_ = State::ground;
        handler.escaped(b);
      }
      return;
    case State::sequence:
      lastByteAt_ = now;
      sequenceByte(b, handler);
      return;
  }
}

void EscapeRecogniser::feed(std::string_view bytes, EscapeHandler& handler) {
  for (char c : bytes) feed(static_cast<uint8_t>(c), 0, handler);
}

void EscapeRecogniser::start(EscapeSequence::Kind kind) {
  seq_ = EscapeSequence{};
  seq_.kind = kind;
  pastLastParameter_ = false;
  state_ = State::sequence;
}

void EscapeRecogniser::sequenceByte(uint8_t b, EscapeHandler& handler) {
  if (b == kEsc) {
    // abandon sets the state to ground, so the new escape state has to be set after it.
    abandon(handler, false);
    state_ = State::escape;
    handler.escapeBegun();
    return;
  }
  if (b == kCan || b == kSub) {
    abandon(handler, false);
    return;
  }
  if (b < 0x20 || b >= 0x80) {
    abandon(handler, false);
    handler.plain(b);
    return;
  }
  if (b == kDel) return;
  if (b >= 0x40) {
    // In ESC [ [ A the second "[" (0x5B) would otherwise be the final byte, and the A would come
    // out as text. Kept as leader, it holds the sequence open until A ends it.
    const bool linuxKey = options_.linuxFunctionKeys && b == '[' && seq_.kind == EscapeSequence::Kind::csi &&
                          seq_.leader == 0 && seq_.count == 0 && seq_.intermediates == 0 && !seq_.malformed;
    if (linuxKey) {
      seq_.leader = '[';
      return;
    }
    seq_.final = b;
    state_ = State::ground;
    handler.sequence(seq_);
    return;
  }
  if (b >= 0x30) {
    parameterByte(b);
    return;
  }
  // An intermediate byte (blank to "/").
  if (seq_.intermediates < EscapeSequence::kMaxIntermediates) {
    if (seq_.intermediates == 0) seq_.intermediate = b;
    ++seq_.intermediates;
  } else {
    seq_.overflowed = true;
  }
}

void EscapeRecogniser::parameterByte(uint8_t b) {
  if (seq_.intermediates > 0 || seq_.leader == '[') {
    seq_.malformed = true;
    return;
  }
  if (b >= 0x3C) {  // a private marker: "<", "=", ">", "?"
    if (seq_.count == 0 && seq_.leader == 0)
      seq_.leader = static_cast<char>(b);
    else
      seq_.malformed = true;
    return;
  }
  // Sub-parameters (":") are no form any consumer takes: read as parameters, marked.
  if (b == ':') seq_.malformed = true;
  // The first digit or separator makes the first parameter exist. ESC [ ; 5 H goes from 0 to 1 to
  // 2 at the ";", giving 0 and 5, while ESC [ H keeps a count of 0.
  if (seq_.count == 0) seq_.count = 1;
  if (b == ';' || b == ':') {
    if (seq_.count < EscapeSequence::kMaxParameters) {
      ++seq_.count;
    } else {
      seq_.overflowed = true;
      pastLastParameter_ = true;  // the parameters past the last kept are read and dropped
    }
    return;
  }
  if (pastLastParameter_) return;
  int& value = seq_.params[static_cast<size_t>(seq_.count - 1)];
  // The value was at most 9999 before this digit, so the product reaches 99999 at most and cannot
  // overflow an int.
  value = value * 10 + (b - '0');
  if (value > EscapeSequence::kMaxParameterValue) {
    value = EscapeSequence::kMaxParameterValue;
    seq_.overflowed = true;
  }
}

void EscapeRecogniser::abandon(EscapeHandler& handler, bool quiet) {
  const State was = state_;
  state_ = State::ground;
  if (was == State::escape) {
    // Only expire gets here in the escape state; feed settles an ESC followed by a byte itself.
    if (quiet) handler.escapeAlone();
  } else if (was == State::sequence) {
    handler.abandoned(seq_, quiet);
  }
}

void EscapeRecogniser::expire(double now, EscapeHandler& handler) {
  if (state_ != State::ground && options_.quietSeconds > 0 && now - lastByteAt_ > options_.quietSeconds)
    abandon(handler, true);
}

std::optional<double> EscapeRecogniser::deadline() const {
  if (state_ == State::ground || options_.quietSeconds <= 0) return std::nullopt;
  return lastByteAt_ + options_.quietSeconds;
}

}  // namespace grapplon::platform
