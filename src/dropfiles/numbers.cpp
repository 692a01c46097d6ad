// The decimal reading and the overflow rule shared by every drop-file reader.
#include "dropfiles/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/errors.h"

namespace grapplon::dropfiles {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
T narrow(double value) {
  if (!std::isfinite(value)) throw platform::DoorError(platform::errc::kOverflow, 0, "number too large");
  // nearbyint uses the current rounding mode, which the door never changes from
  // round-to-nearest-even.
  double whole = std::nearbyint(value);
  if (whole < static_cast<double>(std::numeric_limits<T>::min()) ||
      whole > static_cast<double>(std::numeric_limits<T>::max())) {
    throw platform::DoorError(platform::errc::kOverflow, 0, "number too large for its field");
  }
  return static_cast<T>(whole);
}

}  // namespace

double readDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Collect the number in the form from_chars reads (it is independent of the locale).
  std::string number;
  bool anyDigit = false;
  while (i < text.size() && isDigit(text[i])) {
    number.push_back(text[i++]);
    anyDigit = true;
  }
  if (i < text.size() && text[i] == '.') {
    number.push_back('.');
    ++i;
    while (i < text.size() && isDigit(text[i])) {
      number.push_back(text[i++]);
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0.0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) exponent.push_back(text[j++]);
      number += exponent;
    }
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to 0; too large is infinite (and overflows any field).
    bool tiny = number.find("e-") != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

int16_t toInteger(double value) { return narrow<int16_t>(value); }
int32_t toLong(double value) { return narrow<int32_t>(value); }

std::string decimalText(int64_t value) { return std::to_string(value); }

std::string decimalTextWithBlank(int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace grapplon::dropfiles
