// The keys of the PC keyboard by name, decoded once from what a terminal sends and
// dispatched by name elsewhere. A key is a character (its code, ENTER 13, ESC 27,
// Backspace 8) or one of the PC's extended keys, which the PC gives as byte 0 and a scan
// code: the one table of those scan codes is here, and the key text and the 16-bit key
// code of the door's interfaces are derived from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grapplon::platform {

struct EscapeSequence;

enum class Key : uint16_t {
  // 0-255: the character of that code; these three by name.
  backspace = 8,
  enter = 13,
  escape = 27,
  f1 = 0x100, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  up, down, left, right, home, end, pageUp, pageDown, insert, del,
  shiftTab,
  ctrl2,  // what the PC gives for a NUL typed as Ctrl-2
  altA, altB, altC, altD, altE, altF, altG, altH, altI, altJ, altK, altL, altM,
  altN, altO, altP, altQ, altR, altS, altT, altU, altV, altW, altX, altY, altZ,
  alt0, alt1, alt2, alt3, alt4, alt5, alt6, alt7, alt8, alt9,
  none = 0xFFFF,  // no key
};

constexpr Key characterKey(unsigned char c) { return static_cast<Key>(c); }
constexpr bool isCharacter(Key k) { return static_cast<uint16_t>(k) < 0x100; }
// The character of a character key (0 for any other).
constexpr unsigned char characterOf(Key k) { return isCharacter(k) ? static_cast<unsigned char>(k) : 0; }
// Alt with a letter (either case) or a digit; Key::none for anything else.
Key altKey(unsigned char c);

// The PC scan code of an extended key, 0 for a character or none.
uint8_t scanCode(Key k);
// The key of a scan code, Key::none for one the PC keyboard has no key of ours for.
Key keyOfScanCode(uint8_t scan);

// The key as the PC gives it: one character, or byte 0 and the scan code ("" for none).
std::string keyText(Key k);
// The key of a key text (Key::none for "" or a text that is no key).
Key keyOfText(std::string_view text);
// The 16-bit code of a key: the character's code, or the scan code x 256.
uint16_t keyCodeOf(Key k);
// The key of a 16-bit code (Key::none for a code of no key).
Key keyOfCode(uint16_t code);

// What a terminal's escape sequence for a key is (xterm, vt220 and Linux console forms:
// F-keys, arrows, Home/End, PgUp/PgDn, Ins/Del, Shift-Tab, the keypad in application
// mode, which gives characters), or Key::none. A modifier (ESC [ 1 ; 5 A) gives the key
// itself.
Key keyOfSequence(const EscapeSequence& s);

}  // namespace grapplon::platform
