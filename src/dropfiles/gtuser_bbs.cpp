// GTUSER.BBS (GT Power): one line of blank-separated fields, read only. The fields are
// found as the blanks between them, the way GT Power's own doors find them; a line
// without the blanks they need is reported as error 5 "Illegal Function Call".
#include <algorithm>

#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"
#include "platform/errors.h"

namespace grapplon::dropfiles {
namespace {

[[noreturn]] void malformed() {
  throw platform::DoorError(platform::errc::kIllegalFunctionCall, 0, "GTUSER.BBS line has too few fields");
}

// The position (1-based) of the next blank at or after `from`; 0 when there is none.
size_t blankFrom(const std::string& line, size_t from) {
  if (from < 1) malformed();
  if (from > line.size()) return 0;
  size_t at = line.find(' ', from - 1);
  return at == std::string::npos ? 0 : at + 1;
}

// The text from position a for b − a characters, trimmed.
std::string field(const std::string& line, size_t a, size_t b) {
  if (a < 1 || b < a) malformed();
  return trimBlanks(textPart(line, a - 1, b - a));
}

}  // namespace

void parseGtuserBbs(const std::string& rawLine, const DropFileContext& context, session::CallerSession& s) {
  s.DropFileKind = session::kGtuserBbs;
  s.ComPort = context.gtuserComPort;
  s.NodeNumber = context.gtuserNodeNumber;
  const std::string line = trimBlanks(rawLine);

  // Security level from the first character: a digit 62..53, a capital 52..27, a small
  // letter 26..1, anything else 63.
  int c = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
  if (c >= '0' && c <= '9') {
    s.SecurityLevel = 110 - c;
  } else if (c >= 'A' && c <= 'Z') {
    s.SecurityLevel = 117 - c;
  } else if (c >= 'a' && c <= 'z') {
    s.SecurityLevel = 123 - c;
  } else {
    s.SecurityLevel = 63;
  }

  size_t p[10] = {};
  p[1] = blankFrom(line, 1);
  for (int i = 2; i <= 6; ++i) p[i] = blankFrom(line, p[i - 1] + 1);
  p[7] = blankFrom(line, p[6] + 2);
  p[8] = blankFrom(line, p[7] + 1);
  p[9] = blankFrom(line, p[8] + 1);

  s.FirstName = field(line, p[1], p[2]);
  s.LastName = field(line, p[2], p[3]);
  if (s.LastName == ";") s.LastName = " ";
  s.UserName = s.FirstName + " " + s.LastName;

  std::string speed = field(line, p[4], p[5]);
  size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    s.LockedSpeed = withoutLeadingBlanks(speed.substr(0, comma));
    s.ConnectSpeed = withoutTrailingBlanks(speed.substr(comma + 1));
  } else {
    s.ConnectSpeed = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) {
    s.ConnectSpeed = "LOCAL";
    s.LocalMode = true;
  }
  if (field(line, p[5], p[6]) == "ANSI") s.ColorWanted = true;
  s.LastDateOn = field(line, p[6], p[7]);
  int16_t minutesLeft = readInteger(field(line, p[7], p[8]));
  int16_t timeLimit = readInteger(field(line, p[8], p[9]));

  setLogonTime(s, std::string(lastChars(line, 5)));
  // Minutes since the logon, across midnight when the caller logged on before it.
  int minuteNow = context.now.hour * 60 + context.now.minute;
  int sinceLogon = minuteNow - s.LogonMinute;
  if (sinceLogon < 0) sinceLogon += 1440;
  s.MinutesLeft = toInteger(static_cast<double>(std::min(minutesLeft, timeLimit)) - sinceLogon);
  s.LocalDisplay = true;
}

}  // namespace grapplon::dropfiles
