/*
 * Turns bytes into printable text for failure messages, and builds the ANSI strings that tests
 * expect. A shown string is a position, a colour, the text and a reset, in that order.
 */
#include "support/bytes.h"

#include <cstdio>

namespace grapplon::testing {

std::string visible(std::string_view bytes) {
  std::string out;
  // Unsigned, so that byte 0x80 prints as \x80 and is not sign-extended.
  for (unsigned char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      // Doubled, so a real backslash followed by e cannot look like ESC.
      out += "\\\\";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string at(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f"; }

std::string colour(std::string_view front, std::string_view back) {
  return std::string(kEsc) + std::string(front) + std::string(back);
}

std::string shown(int row, int col, std::string_view text, std::string_view front, std::string_view back) {
  return at(row, col) + colour(front, back) + std::string(text) + kReset;
}

}  // namespace grapplon::testing
