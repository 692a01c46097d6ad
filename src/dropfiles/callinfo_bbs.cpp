// CALLINFO.BBS (Wildcat!): 36 lines, of which 31 to 36 may be missing; the speed is a
// one-digit code. Always written back with 36 lines.
#include <array>
#include <utility>

#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {
namespace {

// One-based line numbers. No session field takes these four, so they reach the writer only through
// keptLines, in the form keptNumber gives them.
constexpr std::array kKeptNumberLines = {13, 14, 15, 16};

// Speed code of line 2 and the speed it stands for.
constexpr std::array<std::pair<const char*, const char*>, 6> kSpeedCodes = {{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
}};

}  // namespace

void parseCallinfoBbs(const std::vector<std::string>& lines, session::CallerSession& s) {
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kCallinfoBbs;
  s.keptLines = lines;
  s.keptLines.resize(kCallinfoBbsLines);
  for (int n : kKeptNumberLines) s.keptLines[static_cast<size_t>(n - 1)] = keptNumber(line(n));

  s.UserName = line(1);
  s.ConnectSpeed = line(2);
  // Compares the raw line, not ConnectSpeed, so a speed just put in is not looked up again: "3"
  // gives 9600. A text that matches no code stays as the speed itself.
  for (const auto& [code, speed] : kSpeedCodes) {
    if (line(2) == code) s.ConnectSpeed = speed;
  }
  if (s.ConnectSpeed == "LOCAL") s.LocalMode = true;
  s.City = line(3);
  s.SecurityLevel = readLong(line(4));
  s.MinutesLeft = readInteger(line(5));
  s.GraphicsMode = line(6);
  s.ColorWanted = line(6) == "COLOR";
  s.Password = line(7);
  s.UserRecord = readInteger(line(8));
  s.MinutesUsed = readInteger(line(9));
  setLogonTime(s, trimBlanks(textPart(line(11), 0, 5)));
  s.HomePhone = line(17);
  s.LastDateOn = std::string(textPart(line(18), 0, 8));
  for (char& c : s.LastDateOn) {
    if (c == '/') c = '-';
  }
  s.ExpertMode = line(19);
  s.Protocol = line(20);
  s.TimesOn = readInteger(line(22));
  s.PageLength = readInteger(line(23));
  s.Uploads = readLong(line(25));
  s.Downloads = readLong(line(26));
  if (equalsIgnoringCase(trimBlanks(line(28)), "LOCAL")) {
    s.ConnectSpeed = "LOCAL";
    s.LocalMode = true;
  }
  s.ComPortName = line(29);
  applyPortRule(s, s.ComPortName, false);
  s.BirthDate = line(30);
  s.NodeNumber = 1;
  if (!line(31).empty()) s.LockedSpeed = line(31);
  if (line(33).find("MNP") != std::string::npos) s.ErrorCorrected = true;
  if (!line(35).empty()) {
    s.NodeNumber = readInteger(line(35));
    if (s.NodeNumber < 1) s.NodeNumber = 1;
  }
  s.LocalDisplay = true;
}

std::string formatCallinfoBbs(const session::CallerSession& s) {
  std::vector<std::string> out = s.keptLines;
  out.resize(kCallinfoBbsLines);
  auto set = [&](int n, std::string value) { out[static_cast<size_t>(n - 1)] = std::move(value); };
  set(1, s.UserName);
  // The reverse lookup: 19200 becomes 4, while a speed outside the table, such as 38400, is
  // written out as text.
  std::string speed = s.ConnectSpeed;
  for (const auto& [code, text] : kSpeedCodes) {
    if (s.ConnectSpeed == text) speed = code;
  }
  set(2, speed);
  set(3, s.City);
  set(4, decimalText(s.SecurityLevel));
  set(5, decimalText(s.MinutesLeftNow));
  set(6, s.GraphicsMode);
  set(7, s.Password);
  set(8, decimalText(s.UserRecord));
  set(9, decimalText(s.MinutesUsed));
  set(17, s.HomePhone);
  set(19, s.ExpertMode);
  set(20, s.Protocol);
  set(22, decimalText(s.TimesOn));
  set(23, decimalText(s.PageLength));
  set(25, decimalText(s.Uploads));
  set(26, decimalText(s.Downloads));
  set(29, s.ComPortName);
  set(30, s.BirthDate);
  set(31, s.LockedSpeed);
  set(35, decimalText(s.NodeNumber));
  return joinLines(out);
}

}  // namespace grapplon::dropfiles
