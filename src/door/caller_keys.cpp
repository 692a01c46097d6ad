#include "door/caller_keys.h"

namespace grapplon::door {

namespace {
constexpr unsigned char kEsc = 27;
bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
// Parameter (0-9 ; < = > ?) and intermediate (blank to /) bytes of a CSI sequence.
bool isParameterOrIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
}  // namespace

CallerKeyFilter::Key CallerKeyFilter::ground(unsigned char b, double now) {
  state_ = State::ground;
  if (b == kEsc) {
    state_ = State::escape;
    escapeAt_ = now;
  }
  return {Kind::byte, b};
}

CallerKeyFilter::Key CallerKeyFilter::onByte(unsigned char b, double now) {
  switch (state_) {
    case State::ground:
      return ground(b, now);
    case State::escape:
      if (now - escapeAt_ <= kSequenceGap && (b == '[' || b == 'O')) {
        state_ = b == '[' ? State::csi : State::ss3;
        params_.clear();
        return {Kind::swallowed};
      }
      return ground(b, now);
    case State::csi:
      // The Linux console's F1-F5 are ESC [ [ A to E: one more byte after the second "[".
      if (b == '[' && params_.empty()) {
        params_.push_back('[');
        return {Kind::swallowed};
      }
      if (isParameterOrIntermediate(b)) {
        params_.push_back(static_cast<char>(b));
        if (params_.size() > kMaxSequence) state_ = State::ground;
        return {Kind::swallowed};
      }
      if (isFinal(b)) {
        state_ = State::ground;
        return {b == '~' && params_ == "3" ? Kind::erase : Kind::swallowed};
      }
      return ground(b, now);  // a control byte breaks the sequence off and counts itself
    case State::ss3:
      if (isFinal(b)) {
        state_ = State::ground;
        return {Kind::swallowed};
      }
      return ground(b, now);
  }
  return ground(b, now);
}

}  // namespace grapplon::door
