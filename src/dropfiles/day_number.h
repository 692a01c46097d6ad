// PCBoard's day numbers: the days since 31 December 1899 as USERS.SYS stores them
// (1 January 1996 is 35064), and the yymmdd date texts they are made from.
#pragma once

#include <cstdint>
#include <string_view>

namespace grapplon::dropfiles {

// The day number of a date with a four-digit year. A month outside 1..12 adds no days
// for the months before it, so the unset date "000000" gives 0.
int32_t dayNumber(int year, int month, int day);
// The day number of a yymmdd text, the year taken as 1900 + yy.
int32_t dayNumberOfYymmdd(std::string_view yymmdd);

}  // namespace grapplon::dropfiles
