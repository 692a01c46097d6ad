/*
 * Folds case, trims blanks and reads or writes small numbers byte by byte with plain ASCII
 * comparisons, so the locale has no say in letter case.
 */
#include "platform/text.h"

#include <cstdio>

namespace grapplon::platform {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Folding keeps lengths, so unequal sizes settle it without reading a byte.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string trimBlanks(std::string_view text) {
  // Only the final copy owns its bytes; tabs stay, since just ' ' is trimmed.
  return std::string(withoutTrailingBlanks(withoutLeadingBlanks(text)));
}

std::optional<int> nodeNumberOf(std::string_view digits) {
  // Five digits keep n at 99999 or less, so it cannot overflow; "00007" gives 7, "000007" is
  // refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string twoDigits(int n) {
  // Room for any 32-bit int: 123 comes out whole as "123".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

}  // namespace grapplon::platform
