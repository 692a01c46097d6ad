// DOOR32.SYS: 11 lines naming how the BBS hands the caller over (0 on the door's
// standard input/output, 1 an inherited serial descriptor, 2 an inherited telnet
// socket), the descriptor, and a short caller record. It is read only: the BBS keeps
// its own account of the call.
#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"

namespace grapplon::dropfiles {

namespace {
// Line 4, the host's name: WWIV's own starts with "WWIV".
bool writtenByWwiv(const std::string& host) {
  return host.size() >= 4 && upper(host.substr(0, 4)) == "WWIV" && (host.size() == 4 || host[4] == ' ');
}
}  // namespace

void parseDoor32Sys(const std::vector<std::string>& rawLines, const DropFileContext& context, session::CallerSession& s) {
  std::vector<std::string> lines = rawLines;
  lines.resize(kDoor32SysLines);
  for (auto& line : lines) line = trimBlanks(line);
  auto line = [&](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  s.DropFileKind = session::kDoor32Sys;
  s.keptLines = lines;

  s.Door32CommType = readInteger(line(1));
  s.Door32Handle = readLong(line(2));
  // The line is handed over by descriptor, never by port number.
  s.ComPort = 0;
  s.ConnectSpeed = line(3);
  s.LockedSpeed = s.ConnectSpeed;
  s.UserRecord = readInteger(line(5));
  s.UserName = line(6);
  s.Alias = line(7);
  s.SecurityLevel = readLong(line(8));
  // Minutes left; WWIV (line 4 "WWIV 5.9.0") writes the seconds left there, as its
  // DOOR.SYS line 18 has them: read as whole minutes.
  s.MinutesLeft = readInteger(line(9));
  if (writtenByWwiv(line(4))) s.MinutesLeft = static_cast<int16_t>(readLong(line(9)) / 60);
  s.GraphicsMode = line(10);
  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics: all but plain text take ANSI.
  if (readInteger(line(10)) >= 1) {
    s.AnsiOn = true;
    s.ColorWanted = true;
  }
  s.NodeNumber = readInteger(line(11));

  s.LocalDisplay = true;
  setLogonFromClock(s, context.now);
  s.TimesOn = 1;
  s.LastDateOn = "01-01-80";
}

}  // namespace grapplon::dropfiles
