// Numbers in drop files: the door's decimal reading of a text (leading blanks skipped,
// reading stops at the first character that cannot continue a number, no digits give 0,
// halves rounded to the even neighbour), the checked narrowing into 16- and 32-bit
// fields (too large raises DoorError 6 "Overflow"), and decimal text for writing back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grapplon::dropfiles {

// The value of the number at the start of `text` (after leading blanks): an optional
// sign, digits with an optional decimal point, an optional exponent (E or D). Returns
// infinity for a value beyond double range; never throws.
double readDecimal(std::string_view text);

// `value` rounded to a whole number (halves to even) in the range of the field; outside
// it raises DoorError 6.
int16_t toInteger(double value);
int32_t toLong(double value);

// readDecimal followed by the narrowing above.
inline int16_t readInteger(std::string_view text) { return toInteger(readDecimal(text)); }
inline int32_t readLong(std::string_view text) { return toLong(readDecimal(text)); }

// Decimal text of `value` without a leading blank ("-5", "10").
std::string decimalText(int64_t value);
// A number the door only carries back: read as a 32-bit value and held as its decimal
// text, which the writer puts back.
inline std::string keptNumber(std::string_view text) { return decimalText(readLong(text)); }

// Decimal text with one leading blank for a non-negative value (" 10", "-5").
std::string decimalTextWithBlank(int64_t value);

}  // namespace grapplon::dropfiles
