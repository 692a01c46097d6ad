// Little-endian byte writing and bounds-checked reading for the league's binary files:
// the packets and the league's own state files. A read past the end sets the reader's
// failed flag and yields zeros, so a parser checks once at the end instead of at every
// field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grapplon::league {

class ByteWriter {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void u64(uint64_t v) { put(v, 8); }
  void bytes(std::string_view b) { out_.append(b); }
  // `text` cut or padded with blanks to `width` bytes.
  void fixed(std::string_view text, size_t width);
  std::string& str() { return out_; }
  size_t size() const { return out_.size(); }

 private:
  void put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}
  uint8_t u8() { return static_cast<uint8_t>(get(1)); }
  uint16_t u16() { return static_cast<uint16_t>(get(2)); }
  uint32_t u32() { return static_cast<uint32_t>(get(4)); }
  uint64_t u64() { return get(8); }
  std::string_view bytes(size_t n);
  bool failed() const { return failed_; }
  size_t remaining() const { return failed_ ? 0 : data_.size() - pos_; }
  bool atEnd() const { return !failed_ && pos_ == data_.size(); }

 private:
  uint64_t get(int n);
  std::string_view data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// CRC-32 (the ISO-HDLC polynomial, as in zip and TIC files) of `data`.
uint32_t crc32(std::string_view data);

// The bytes as lower-case hex, and back (nullopt-like empty result with ok false).
std::string toHex(std::string_view bytes);
bool fromHex(std::string_view hex, std::string& out);

}  // namespace grapplon::league
