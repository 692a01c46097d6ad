/*
 * Translates keys between the forms the program meets: the Key value, the one- or two-character
 * text, the 16-bit code and the escape sequence a terminal sends. The text and code forms of an
 * extended key both rest on its scan code, looked up in one table that is searched in either
 * direction, so a key added there works in all of them. Escape sequences take a separate path,
 * through their final byte or number straight to a Key. What has no match comes out as Key::none,
 * an empty text or a scan code of 0.
 */
#include "platform/keys.h"

#include <array>
#include <utility>

#include "platform/escape_sequences.h"

namespace grapplon::platform {

namespace {

// Every extended key and the scan code the PC gives for it: the one table.
constexpr std::array<std::pair<Key, uint8_t>, 60> kScanCodes{{
    {Key::f1, 59},       {Key::f2, 60},     {Key::f3, 61},     {Key::f4, 62},      {Key::f5, 63},
    {Key::f6, 64},       {Key::f7, 65},     {Key::f8, 66},     {Key::f9, 67},      {Key::f10, 68},
    {Key::f11, 133},     {Key::f12, 134},   {Key::home, 71},   {Key::up, 72},      {Key::pageUp, 73},
    {Key::left, 75},     {Key::right, 77},  {Key::end, 79},    {Key::down, 80},    {Key::pageDown, 81},
    {Key::insert, 82},   {Key::del, 83},    {Key::shiftTab, 15}, {Key::ctrl2, 3},
    // Alt and a letter: the keyboard's rows, Q to P, A to L, Z to M.
    {Key::altQ, 16},     {Key::altW, 17},   {Key::altE, 18},   {Key::altR, 19},    {Key::altT, 20},
    {Key::altY, 21},     {Key::altU, 22},   {Key::altI, 23},   {Key::altO, 24},    {Key::altP, 25},
    {Key::altA, 30},     {Key::altS, 31},   {Key::altD, 32},   {Key::altF, 33},    {Key::altG, 34},
    {Key::altH, 35},     {Key::altJ, 36},   {Key::altK, 37},   {Key::altL, 38},    {Key::altZ, 44},
    {Key::altX, 45},     {Key::altC, 46},   {Key::altV, 47},   {Key::altB, 48},    {Key::altN, 49},
    {Key::altM, 50},
    // Alt and a digit, 1 to 9 and then 0.
    {Key::alt1, 120},    {Key::alt2, 121},  {Key::alt3, 122},  {Key::alt4, 123},   {Key::alt5, 124},
    {Key::alt6, 125},    {Key::alt7, 126},  {Key::alt8, 127},  {Key::alt9, 128},   {Key::alt0, 129},
}};

// Cursor and function keys shared by the CSI and SS3 forms, by final byte.
Key cursorKey(uint8_t final) {
  switch (final) {
    case 'A': return Key::up;
    case 'B': return Key::down;
    case 'C': return Key::right;
    case 'D': return Key::left;
    case 'H': return Key::home;
    case 'F': return Key::end;
    case 'P': return Key::f1;
    case 'Q': return Key::f2;
    case 'R': return Key::f3;
    case 'S': return Key::f4;
    default: return Key::none;
  }
}

// ESC [ n ~ keys of vt220 and xterm.
Key tildeKey(int n) {
  // The numbers have gaps (16 and 22 name no key here), so the function keys are listed one by one
  // instead of computed. Home and End each have two numbers, as terminals differ.
  switch (n) {
    case 1: case 7: return Key::home;
    case 2: return Key::insert;
    case 3: return Key::del;
    case 4: case 8: return Key::end;
    case 5: return Key::pageUp;
    case 6: return Key::pageDown;
    case 11: return Key::f1;
    case 12: return Key::f2;
    case 13: return Key::f3;
    case 14: return Key::f4;
    case 15: return Key::f5;
    case 17: return Key::f6;
    case 18: return Key::f7;
    case 19: return Key::f8;
    case 20: return Key::f9;
    case 21: return Key::f10;
    case 23: return Key::f11;
    case 24: return Key::f12;
    default: return Key::none;
  }
}

}  // namespace

Key altKey(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  // Counts on the enum holding altA to altZ in alphabetical order without gaps, unlike the scan
  // codes, which follow the keyboard's rows: 'c' becomes 'C' and gives altA + 2. The digits below
  // need alt0 to alt9 in the same way.
  if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<uint16_t>(Key::altA) + (c - 'A'));
  if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<uint16_t>(Key::alt0) + (c - '0'));
  return Key::none;
}

uint8_t scanCode(Key k) {
  for (const auto& [key, scan] : kScanCodes)
    if (key == k) return scan;
  // No table entry uses 0, so callers can take it as "no scan code".
  return 0;
}

Key keyOfScanCode(uint8_t scan) {
  for (const auto& [key, code] : kScanCodes)
    if (code == scan) return key;
  return Key::none;
}

std::string keyText(Key k) {
  if (isCharacter(k)) return std::string(1, static_cast<char>(characterOf(k)));
  const uint8_t scan = scanCode(k);
  if (scan == 0) return {};
  // Built from a list of characters because the leading NUL would end a C string at once: F1
  // becomes NUL and then character 59.
  return std::string{'\0', static_cast<char>(scan)};
}

Key keyOfText(std::string_view text) {
  if (text.size() == 1) return characterKey(static_cast<unsigned char>(text[0]));
  // The length tells the two forms apart, so a single NUL is character 0 and not the start of an
  // extended key.
  if (text.size() == 2 && text[0] == '\0') return keyOfScanCode(static_cast<uint8_t>(text[1]));
  return Key::none;
}

uint16_t keyCodeOf(Key k) {
  if (isCharacter(k)) return characterOf(k);
  // The scan code goes in the high byte with the low byte 0, which keeps it clear of the
  // characters below 256: F1 is 59 * 256 = 15104. The highest in the table, 134 for F12, gives
  // 34304 and still fits 16 bits.
  return static_cast<uint16_t>(scanCode(k) * 256);
}

Key keyOfCode(uint16_t code) {
  if (code < 256) return characterKey(static_cast<unsigned char>(code));
  // An extended key's low byte is 0, so 15104 goes on as scan code 59, F1, while 15105 is no key.
  if (code % 256 != 0) return Key::none;
  return keyOfScanCode(static_cast<uint8_t>(code / 256));
}

Key keyOfSequence(const EscapeSequence& s) {
  // A sequence that was cut short or carries intermediates is dropped whole, so that its final
  // byte is not mistaken for a key.
  if (s.overflowed || s.malformed || s.intermediates != 0 || s.final == 0) return Key::none;
  if (s.kind == EscapeSequence::Kind::ss3) {
    if (s.leader != 0) return Key::none;
    // The keypad in application mode: ESC O p..y are 0..9, M is ENTER, j..o are * + , - . /
    if (s.final >= 'p' && s.final <= 'y') return characterKey(static_cast<unsigned char>('0' + (s.final - 'p')));
    if (s.final == 'M') return characterKey('\r');
    // The string is indexed by the distance from 'j': 'm' is 3 further on and gives '-'.
    if (s.final >= 'j' && s.final <= 'o') return characterKey(static_cast<unsigned char>("*+,-./"[s.final - 'j']));
    return cursorKey(s.final);
  }
  if (s.leader == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    // Has to be settled before the general cases, where 'A' would mean the up arrow. Adding the
    // distance needs f1 to f5 to be consecutive in the enum.
    if (s.count == 0 && s.final >= 'A' && s.final <= 'E')
      return static_cast<Key>(static_cast<uint16_t>(Key::f1) + (s.final - 'A'));
    return Key::none;
  }
  if (s.leader != 0) return Key::none;
  // Only the first parameter is read, so a modifier sent as a second one is ignored: ESC [ 15 ; 5
  // ~ is plain F5. The cursor keys below do not look at parameters at all.
  if (s.final == '~') return tildeKey(s.params[0]);
  if (s.final == 'Z') return Key::shiftTab;
  return cursorKey(s.final);
}

}  // namespace grapplon::platform
