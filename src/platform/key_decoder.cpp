#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace grapplon::platform {

namespace {
constexpr uint8_t kEsc = 0x1B;

// One byte that starts no sequence, as the PC gives it.
Key singleKey(uint8_t b) {
  if (b == '\r' || b == '\n') return characterKey('\r');
  if (b == 127 || b == '\b') return characterKey('\b');
  if (b == 0) return Key::ctrl2;
  return characterKey(b);
}

void keep(std::deque<Key>& keys, Key k) {
  if (k != Key::none) keys.push_back(k);
}
}  // namespace

// What the recogniser finds, as keys.
class KeyDecoder::Keys final : public EscapeHandler {
 public:
  Keys(KeyDecoder& decoder, double now, std::deque<Key>& out) : decoder_(decoder), now_(now), out_(out) {}
  void plain(uint8_t b) override { decoder_.plainByte(b, now_, out_); }
  void escapeBegun() override { decoder_.need_ = 0; }  // an ESC breaks a UTF-8 character off
  void escapeAlone() override { out_.push_back(characterKey(kEsc)); }
  void escaped(uint8_t b) override { keep(out_, altKey(b)); }  // an Alt the PC has no code for gives nothing
  void sequence(const EscapeSequence& s) override { keep(out_, keyOfSequence(s)); }
  void abandoned(const EscapeSequence& partial, bool quiet) override {
    // ESC O and nothing more: Alt-O.
    if (quiet && partial.kind == EscapeSequence::Kind::ss3 && partial.count == 0 && partial.leader == 0 &&
        partial.intermediates == 0)
      out_.push_back(Key::altO);
  }

 private:
  KeyDecoder& decoder_;
  double now_;
  std::deque<Key>& out_;
};

void KeyDecoder::onByte(uint8_t b, double now, std::deque<Key>& keys) {
  onDeadline(now, keys);
  Keys handler(*this, now, keys);
  sequences_.feed(b, now, handler);
}

void KeyDecoder::plainByte(uint8_t b, double now, std::deque<Key>& keys) {
  if (need_ > 0 || b >= 0x80) {
    if (high_ == HighBytes::meta) {
      keep(keys, b >= 0x80 ? altKey(b & 0x7F) : singleKey(b));
      return;
    }
    utf8Byte(b, now, keys);
    return;
  }
  keys.push_back(singleKey(b));
}

void KeyDecoder::utf8Byte(uint8_t b, double now, std::deque<Key>& keys) {
  if (need_ > 0 && (b & 0xC0) != 0x80) {  // the character broke off; this byte starts afresh
    need_ = 0;
    plainByte(b, now, keys);
    return;
  }
  if (need_ == 0) {
    if (b >= 0xC2 && b <= 0xDF) { need_ = 1; code_ = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { need_ = 2; code_ = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { need_ = 3; code_ = b & 0x07; }
    else return;  // not a lead byte
    length_ = 1;
    utf8Started_ = now;
    return;
  }
  code_ = (code_ << 6) | (b & 0x3F);
  ++length_;
  if (--need_ > 0) return;
  const char32_t u = code_;
  const bool overlong = (length_ == 3 && u < 0x800) || (length_ == 4 && u < 0x10000);
  if (overlong || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return;
  const int cp = unicodeToCp437(u);
  if (cp > 0) keys.push_back(characterKey(static_cast<unsigned char>(cp)));  // else no CP437 byte shows it
}

void KeyDecoder::onDeadline(double now, std::deque<Key>& keys) {
  Keys handler(*this, now, keys);
  sequences_.expire(now, handler);
  if (need_ > 0 && now - utf8Started_ > kEscTimeout) need_ = 0;  // a character cut off
}

std::optional<double> KeyDecoder::deadline() const {
  std::optional<double> due = sequences_.deadline();
  if (need_ > 0 && (!due || utf8Started_ + kEscTimeout < *due)) due = utf8Started_ + kEscTimeout;
  return due;
}

}  // namespace grapplon::platform
