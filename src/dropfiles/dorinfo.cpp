// DORINFOx.DEF (RBBS-PC and many others): 13 lines; the node is the digit in the file's
// name. Written back with 12 lines, or 13 when the last one was given.
#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {

void parseDorinfo(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& s) {
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kDorinfo;
  s.keptLines = lines;
  s.keptLines.resize(kDorinfoLines);

  s.ComPortName = line(4);
  size_t blank = line(5).find(' ');
  if (blank != std::string::npos) s.ConnectSpeed = line(5).substr(0, blank);
  applyPortRule(s, s.ComPortName, true);
  s.FirstName = line(7);
  s.LastName = line(8);
  s.UserName = s.FirstName + " " + s.LastName;
  s.City = line(9);
  s.GraphicsMode = line(10);
  s.ColorWanted = withoutLeadingBlanks(line(10)) != "0";
  s.SecurityLevel = readLong(line(11));
  s.MinutesLeft = readInteger(line(12));

  // The x of DORINFOx.DEF: the 8th of the last 12 characters of the path.
  s.NodeNumber = readInteger(textPart(lastChars(s.DropFilePath, 12), 7, 1));
  if (s.NodeNumber < 1) s.NodeNumber = 1;
  s.LocalDisplay = true;
  s.LockedSpeed = s.ConnectSpeed;
  setLogonFromClock(s, context.now);
  s.TimesOn = 1;
  s.LastDateOn = "01-01-80";
}

std::string formatDorinfo(const session::CallerSession& s) {
  std::vector<std::string> out = s.keptLines;
  out.resize(kDorinfoLines);
  out[0] = trimBlanks(out[0]);
  out[3] = s.LocalMode ? "COM0" : s.ComPortName;
  out[6] = s.FirstName;
  out[7] = s.LastName;
  out[8] = s.City;
  out[9] = s.GraphicsMode;
  out[10] = decimalTextWithBlank(s.SecurityLevel);
  out[11] = decimalTextWithBlank(s.MinutesLeftNow);
  if (out[12].empty()) out.resize(12);
  return joinLines(out);
}

}  // namespace grapplon::dropfiles
