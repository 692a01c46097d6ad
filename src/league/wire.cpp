/*
 * Encodes and decodes the league's binary fields, with CRC-32 and hex helpers beside them. Every
 * read passes through ByteReader::bytes, which alone advances the position and sets the failure
 * flag. ByteReader::get assembles integers from the slice it returns.
 */
#include "league/wire.h"

#include <array>

namespace grapplon::league {

void ByteWriter::fixed(std::string_view text, size_t width) {
  text = text.substr(0, width);
  out_.append(text);
  // The cut above keeps this subtraction from wrapping: "AB" at width 5 gains three blanks.
  out_.append(width - text.size(), ' ');
}

std::string_view ByteReader::bytes(size_t n) {
  // pos_ never passes the size, so the subtraction is exact where pos_ + n could overflow.
  if (failed_ || data_.size() - pos_ < n) {
    failed_ = true;
    return {};
  }
  std::string_view out = data_.substr(pos_, n);
  pos_ += n;
  return out;
}

uint64_t ByteReader::get(int n) {
  std::string_view b = bytes(static_cast<size_t>(n));
  if (failed_) return 0;
  uint64_t v = 0;
  // The last byte goes in first and ends up highest: bytes 34 12 give 0x1234.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
  return v;
}

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t crc32(std::string_view data) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  // Empty data gives 0, as the two inversions cancel.
  return c ^ 0xFFFFFFFFu;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// An odd length leaves `out` untouched; a bad digit leaves the bytes decoded before it.
bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace grapplon::league
