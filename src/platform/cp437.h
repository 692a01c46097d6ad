// The DOS character set: every byte the door shows is CP437. These turn it into Unicode
// for a terminal that speaks UTF-8, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grapplon::platform {

// Named CP437 characters the door draws.
namespace cp437 {
inline constexpr char kFullBlock = static_cast<char>(219);
inline constexpr char kSmallSquare = static_cast<char>(254);
inline constexpr char kArrowUp = static_cast<char>(24);
inline constexpr char kArrowDown = static_cast<char>(25);
inline constexpr char kArrowRight = static_cast<char>(26);
inline constexpr char kArrowLeft = static_cast<char>(27);
}  // namespace cp437

char32_t cp437ToUnicode(uint8_t b);
// Appends the UTF-8 form of `u` (a code point below U+10000).
void appendUtf8(std::string& out, char32_t u);
// With `keepControls`, bytes 0-31 and 127 pass unchanged (for a stream that carries
// escape sequences and line ends); otherwise they become their screen glyphs.
std::string cp437ToUtf8(std::string_view text, bool keepControls = true);
// The CP437 byte that shows `u`, or -1.
int unicodeToCp437(char32_t u);

}  // namespace grapplon::platform
