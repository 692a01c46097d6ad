// DOOR.SYS, the 52-line drop file of most BBSes: the reader and the writer. Lines the
// door does not use are kept and put back; a file whose line 33 or 34 is empty is
// written back up to the line before it.
#include <array>

#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {
namespace {

// Lines (1-based) held as numbers and carried back.
constexpr std::array kKeptNumberLines = {3, 30, 31, 42, 46, 47, 48, 49, 51, 52};

}  // namespace

void parseDoorSys(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& s) {
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kDoorSys;
  s.keptLines = lines;
  s.keptLines.resize(kDoorSysLines);
  for (int n : kKeptNumberLines) s.keptLines[static_cast<size_t>(n - 1)] = keptNumber(line(n));

  s.ComPortName = equalsIgnoringCase(line(1), "LOCAL") ? "COM0:" : line(1);
  applyPortRule(s, s.ComPortName, false);
  if (s.ConnectSpeed != "LOCAL") s.ConnectSpeed = line(2);
  s.NodeNumber = readInteger(line(4));
  s.LockedSpeed = line(5);
  s.LocalDisplay = line(6) == "Y";
  s.PrinterOn = line(7) == "Y";
  s.PageBell = line(8) == "Y";
  s.CallerAlarm = line(9) == "Y";
  s.UserName = line(10);
  s.City = line(11);
  s.HomePhone = line(12);
  s.DataPhone = line(13);
  s.Password = line(14);
  s.SecurityLevel = readLong(line(15));
  s.TimesOn = readInteger(line(16));
  const std::string& date = line(17);
  s.LastDateOn = std::string(textPart(date, 0, 2)) + "-" + std::string(textPart(date, 3, 2)) + "-" +
                 std::string(lastChars(date, 2));
  s.MinutesLeft = readInteger(line(19));
  s.GraphicsMode = upper(line(20));
  s.ColorWanted = s.GraphicsMode == "GR" || s.GraphicsMode == "RIP";
  s.PageLength = readInteger(line(21));
  s.ExpertMode = line(22);
  s.ExpirationDate = line(25);
  s.UserRecord = readInteger(line(26));
  s.Protocol = line(27);
  s.Uploads = readLong(line(28));
  s.Downloads = readLong(line(29));
  s.BirthDate = line(32);
  s.Alias = line(36);
  s.ErrorCorrected = line(38) == "Y";
  s.DefaultColor = readLong(line(41));
  if (!line(44).empty()) setLogonTime(s, line(44));
  s.Comment = line(50);
  if (s.LogonTime.empty()) setLogonFromClock(s, context.now);
}

std::string formatDoorSys(const session::CallerSession& s) {
  std::vector<std::string> out = s.keptLines;
  out.resize(kDoorSysLines);
  auto set = [&](int n, std::string value) { out[static_cast<size_t>(n - 1)] = std::move(value); };
  set(1, s.ComPortName);
  set(4, decimalText(s.NodeNumber));
  set(5, s.LockedSpeed);
  set(6, yesNo(s.LocalDisplay));
  set(7, yesNo(s.PrinterOn));
  set(8, yesNo(s.PageBell));
  set(9, yesNo(s.CallerAlarm));
  set(10, s.UserName);
  set(11, s.City);
  set(12, s.HomePhone);
  set(13, s.DataPhone);
  set(14, s.Password);
  set(15, decimalText(s.SecurityLevel));
  set(16, decimalText(s.TimesOn));
  set(17, s.LastDateOn);
  // The seconds left (line 18) are written back with the minutes left, so that the two
  // agree: a BBS that reads the seconds gets the time the door counted too.
  set(18, decimalText(static_cast<int64_t>(s.MinutesLeftNow) * 60));
  set(19, decimalText(s.MinutesLeftNow));
  set(20, s.GraphicsMode);
  set(21, decimalText(s.PageLength));
  set(22, s.ExpertMode);
  set(24, std::string(withoutLeadingBlanks(out[23])));
  set(25, s.ExpirationDate);
  set(26, decimalText(s.UserRecord));
  set(27, s.Protocol);
  set(28, decimalText(s.Uploads));
  set(29, decimalText(s.Downloads));
  set(32, s.BirthDate);
  set(36, s.Alias);
  set(38, yesNo(s.ErrorCorrected));
  set(41, decimalText(s.DefaultColor));
  set(44, s.LogonTime);
  set(50, s.Comment);
  // A file that ended before line 33 or 34 is written back as long as it was.
  if (out[32].empty()) {
    out.resize(32);
  } else if (out[33].empty()) {
    out.resize(33);
  }
  return joinLines(out);
}

}  // namespace grapplon::dropfiles
