// TRIBBS.SYS: 18 lines, kept as read (only some fields are trimmed).
#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {

// `lines` must already have all 18 elements, as dropFileLines supplies them: `line` indexes
// without a check, and the resize below affects only the kept copy.
void parseTribbsSys(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& s) {
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kTribbsSys;
  s.keptLines = lines;
  s.keptLines.resize(kTribbsSysLines);
  s.keptLines[17] = trimBlanks(line(18));

  s.UserRecord = readInteger(line(1));
  s.UserName = line(2);
  size_t blank = s.UserName.find(' ');
  // "JOHN DOE" gives "JOHN"; a name without a blank leaves FirstName unchanged.
  if (blank != std::string::npos) s.FirstName = s.UserName.substr(0, blank);
  s.Password = line(3);
  s.SecurityLevel = readLong(line(4));
  s.ExpertMode = trimBlanks(line(5));
  s.AnsiOn = trimBlanks(line(6)) == "Y";
  s.MinutesLeft = readInteger(line(7));
  s.HomePhone = line(8);
  s.City = line(9);
  s.BirthDate = line(10);
  s.NodeNumber = readInteger(line(11));
  s.ComPort = readInteger(line(12));
  s.ConnectSpeed = line(13) == "0" ? "LOCAL" : line(13);
  s.LockedSpeed = line(14) == "0" ? s.ConnectSpeed : line(14);
  s.ErrorCorrected = trimBlanks(line(16)) == "Y";

  s.LocalDisplay = true;
  // Both logon fields are set from the clock at the time of reading, not from a line of the file.
  setLogonFromClock(s, context.now);
  s.TimesOn = 1;
  s.LastDateOn = "01-01-80";
}

std::string formatTribbsSys(const session::CallerSession& s) {
  std::vector<std::string> out = s.keptLines;
  out.resize(kTribbsSysLines);
  auto set = [&](int n, std::string value) { out[static_cast<size_t>(n - 1)] = std::move(value); };
  // Turns "LOCAL" back into the "0" it was read from; any other speed is written as held.
  auto speed = [](const std::string& text) { return text == "LOCAL" ? std::string("0") : text; };
  set(1, decimalText(s.UserRecord));
  set(2, s.UserName);
  set(3, s.Password);
  set(4, decimalText(s.SecurityLevel));
  set(5, s.ExpertMode);
  set(6, yesNo(s.AnsiOn));
  set(7, decimalText(s.MinutesLeftNow));
  set(8, s.HomePhone);
  set(9, s.City);
  set(10, s.BirthDate);
  set(11, decimalText(s.NodeNumber));
  set(12, decimalText(s.ComPort));
  set(13, speed(s.ConnectSpeed));
  set(14, speed(s.LockedSpeed));
  set(16, yesNo(s.ErrorCorrected));
  return joinLines(out);
}

}  // namespace grapplon::dropfiles
