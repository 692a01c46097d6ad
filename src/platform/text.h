// Small text pieces every folder uses: letter case and blanks, in ASCII (the door's
// texts are CP437 bytes, whose upper half no case rule touches).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grapplon::platform {

// The text with a..z made A..Z; every other byte as it is.
std::string upper(std::string_view text);
// Equal once both are in capitals.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// The text without the blanks at its start, or at its end (views into `text`: keep what
// they view alive).
std::string_view withoutLeadingBlanks(std::string_view text);
std::string_view withoutTrailingBlanks(std::string_view text);
// The text without the blanks at its start and at its end.
std::string trimBlanks(std::string_view text);
// A number from 0 to 99 in two digits ("07"), as times and dates show it.
std::string twoDigits(int n);
// A node number as a file name, a channel's name or the command line writes it: one to
// five digits and nothing else.
std::optional<int> nodeNumberOf(std::string_view digits);

}  // namespace grapplon::platform
