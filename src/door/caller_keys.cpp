#include "door/caller_keys.h"

namespace grapplon::door {

using platform::Key;

// What the recogniser finds, as the caller's key.
class CallerKeyFilter::Keys final : public platform::EscapeHandler {
 public:
  Key key = Key::none;

  void plain(uint8_t b) override { key = platform::characterKey(b); }
  void escapeBegun() override { key = platform::characterKey(27); }
  // ESC and a byte: the byte as typed (a caller's Alt is no key of the door's).
  void escaped(uint8_t b) override { key = platform::characterKey(b); }
  void sequence(const platform::EscapeSequence& s) override {
    const Key k = platform::keyOfSequence(s);
    if (!platform::isCharacter(k)) key = k;
  }
};

Key CallerKeyFilter::onByte(unsigned char b, double now) {
  Keys keys;
  sequences_.feed(b, now, keys);
  return keys.key;
}

}  // namespace grapplon::door
