// SFDOORS.DAT (Spitfire): 33 lines, the logon time given as seconds past midnight.
#include <array>

#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {
namespace {

constexpr std::array kKeptNumberLines = {8, 15, 16, 25, 26, 27, 28, 29, 30};

}  // namespace

void parseSfdoorsDat(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& s) {
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kSfdoorsDat;
  s.LocalDisplay = true;
  s.LastDateOn = todayMmDdYy(context.now);
  setLogonFromClock(s, context.now);
  s.TimesOn = 1;

  s.keptLines = lines;
  s.keptLines.resize(kSfdoorsDatLines);
  // Line 16 is a count of minutes the file holds in seconds; putting back the number
  // read is the same as the seconds divided by 60.
  for (int n : kKeptNumberLines) s.keptLines[static_cast<size_t>(n - 1)] = keptNumber(line(n));

  s.UserRecord = readInteger(line(1));
  s.UserName = line(2);
  s.Password = line(3);
  s.FirstName = line(4);
  s.ConnectSpeed = readDecimal(line(5)) == 0 ? "LOCAL" : line(5);
  s.ComPort = readInteger(line(6));
  s.MinutesLeft = readInteger(line(7));
  if (equalsIgnoringCase(line(10), "TRUE")) {
    s.AnsiOn = true;
    s.ColorWanted = true;
  }
  s.SecurityLevel = readLong(line(11));
  s.Uploads = readLong(line(12));
  s.Downloads = readLong(line(13));
  s.TimeAllowed = readInteger(line(14));
  // The logon time as whole hours and minutes without leading zeros; LogonMinute keeps
  // the clock's value.
  int32_t logonSeconds = readLong(line(15));
  s.LogonTime = decimalText(logonSeconds / 3600) + ":" + decimalText(logonSeconds % 3600 / 60);
  s.ErrorCorrected = equalsIgnoringCase(line(21), "TRUE");
  s.NodeNumber = readInteger(line(24));
  s.HomePhone = line(31);
  s.City = line(32);
}

std::string formatSfdoorsDat(const session::CallerSession& s) {
  std::vector<std::string> out = s.keptLines;
  out.resize(kSfdoorsDatLines);
  auto set = [&](int n, std::string value) { out[static_cast<size_t>(n - 1)] = std::move(value); };
  set(1, decimalText(s.UserRecord));
  set(2, s.UserName);
  set(3, s.Password);
  set(4, s.FirstName);
  set(5, s.ConnectSpeed == "LOCAL" ? "0" : s.ConnectSpeed);
  set(6, decimalText(s.ComPort));
  set(7, decimalText(s.MinutesLeftNow));
  set(11, decimalText(s.SecurityLevel));
  set(12, decimalText(s.Uploads));
  set(13, decimalText(s.Downloads));
  set(14, decimalText(s.TimeAllowed));
  set(21, s.ErrorCorrected ? "TRUE" : "FALSE");
  set(24, decimalText(s.NodeNumber));
  set(31, s.HomePhone);
  set(32, s.City);
  if (out[32].empty()) out.resize(32);
  return joinLines(out);
}

}  // namespace grapplon::dropfiles
