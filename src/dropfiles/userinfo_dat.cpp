// USERINFO.DAT, the 19-line file read after the DOOR.SYS beside it (its lines override
// DOOR.SYS's for the same fields) and written back alone.
#include <array>

#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {
namespace {

constexpr std::array kKeptNumberLines = {10, 11, 13, 17, 18};

}  // namespace

void parseUserinfoDat(const std::vector<std::string>& lines, session::CallerSession& s) {
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kUserinfoDat;
  s.keptLines = lines;
  s.keptLines.resize(kUserinfoDatLines);
  for (int n : kKeptNumberLines) s.keptLines[static_cast<size_t>(n - 1)] = keptNumber(line(n));

  s.UserName = line(1);
  s.ConnectSpeed = line(2);
  s.ErrorCorrected = line(5) == "Y";
  setLogonTime(s, trimBlanks(textPart(line(6), 0, 5)));
  s.MinutesLeft = readInteger(line(8));
  s.Alias = line(15);
}

std::string formatUserinfoDat(const session::CallerSession& s) {
  std::vector<std::string> out = s.keptLines;
  out.resize(kUserinfoDatLines);
  out[0] = s.UserName;
  out[1] = s.ConnectSpeed;
  out[4] = yesNo(s.ErrorCorrected);
  out[7] = decimalText(s.MinutesLeftNow);
  out[14] = s.Alias;
  return joinLines(out);
}

}  // namespace grapplon::dropfiles
