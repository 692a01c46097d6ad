// The day-number rule of the PCBoard files.
#include "dropfiles/day_number.h"

#include <array>
#include <string>

#include "dropfiles/numbers.h"

namespace grapplon::dropfiles {
namespace {

constexpr std::array<int32_t, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::string_view part(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

}  // namespace

int32_t dayNumber(int year, int month, int day) {
  // Hundredths of a day: a year is 365.25 days, and a leap year's January and February
  // lie one day earlier.
  int64_t n = static_cast<int64_t>(year) * 36525;
  if (n % 100 == 0 && (month == 1 || month == 2)) n -= 1;
  n = (n - int64_t{1900} * 36525) / 100;
  n += day;
  if (month >= 1 && month <= 12) n += kDaysBeforeMonth[static_cast<size_t>(month - 1)];
  return static_cast<int32_t>(n);
}

int32_t dayNumberOfYymmdd(std::string_view yymmdd) {
  int year = 1900 + readInteger(part(yymmdd, 0, 2));
  int month = readInteger(part(yymmdd, 2, 2));
  int day = readInteger(part(yymmdd, 4, 2));
  return dayNumber(year, month, day);
}

}  // namespace grapplon::dropfiles
