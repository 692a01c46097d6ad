// Fixed fields of the PCBoard binary records: little-endian integers, single bytes and
// blank-padded texts at a byte offset. The callers check the record's length first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles::binary {

inline int16_t getInt16(std::string_view rec, size_t at) {
  auto lo = static_cast<uint8_t>(rec[at]), hi = static_cast<uint8_t>(rec[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

inline int32_t getInt32(std::string_view rec, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(rec[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

inline uint8_t getByte(std::string_view rec, size_t at) { return static_cast<uint8_t>(rec[at]); }

// The field as it is.
inline std::string getRaw(std::string_view rec, size_t at, size_t width) { return std::string(rec.substr(at, width)); }
// The field trimmed of blanks at both ends.
inline std::string getText(std::string_view rec, size_t at, size_t width) { return trimBlanks(rec.substr(at, width)); }
// The field with every zero byte read as a blank, trimmed.
inline std::string getZeroPaddedText(std::string_view rec, size_t at, size_t width) {
  std::string text(rec.substr(at, width));
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return trimBlanks(text);
}

// Writes the low 16 bits of `value`.
inline void putInt16(std::string& rec, size_t at, int32_t value) {
  auto v = static_cast<uint16_t>(value);
  rec[at] = static_cast<char>(v & 0xff);
  rec[at + 1] = static_cast<char>(v >> 8);
}

inline void putInt32(std::string& rec, size_t at, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) rec[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline void putByte(std::string& rec, size_t at, uint8_t value) { rec[at] = static_cast<char>(value); }

// `text` cut to the field or padded with blanks.
inline void putText(std::string& rec, size_t at, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) rec[at + i] = i < text.size() ? text[i] : ' ';
}

}  // namespace grapplon::dropfiles::binary
