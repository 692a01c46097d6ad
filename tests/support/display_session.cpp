/*
 * Builds the caller and the output side that tests run against. The session record is filled with
 * one fixed caller, varied by the options, and a fake line is handed to the display context while
 * the test keeps a reference for typing and reading. The screen helpers copy cells from the
 * console's text screen, so local output can be compared separately from what went down the line.
 */
#include "support/display_session.h"

#include "platform/version.h"

namespace grapplon::testing {

void setUpCaller(session::CallerSession& s, const SessionOptions& o, const std::filesystem::path& dropFileDir) {
  s.UserName = o.userName;
  // Without a space, find gives npos and the whole name becomes the first name.
  s.FirstName = o.userName.substr(0, o.userName.find(' '));
  s.AnsiOn = o.ansi;
  s.ColorWanted = o.ansi;
  s.LocalMode = o.local;
  s.LocalDisplay = o.localDisplay;
  s.ConnectSpeed = o.local ? "LOCAL" : "38400";
  s.NodeNumber = 1;
  s.ComPort = o.local ? 0 : 1;
  s.MinutesLeft = 60;
  s.MinutesLeftNow = 60;
  s.TimesOn = 1;
  s.SecurityLevel = 10;
  s.LogonTime = "10:00";
  // Minute 600 is 10:00, so it must agree with LogonTime above.
  s.LogonMinute = 600;
  s.DoorStartMinute = 600;
  s.DoorTitle = "Quillhaven's Grapplon ";
  s.DoorVersion = platform::kVersion;
  s.LastDateOn = "03-14-96";
  s.DropFileKind = session::kDoorSys;
  if (!dropFileDir.empty()) s.DropFilePath = (dropFileDir / "DOOR.SYS").string();
}

FakeTransport& installFakeLine(display::DisplayContext& ctx, VirtualClock& clock) {
  auto line = std::make_unique<FakeTransport>(clock);
  // Taken before the move empties the pointer; the object itself stays put, so the reference lasts
  // as long as the context keeps this transport.
  FakeTransport& ref = *line;
  ctx.transport = std::move(line);
  ref.open();
  return ref;
}

std::string screenRow(const platform::LocalConsole& console, int row) {
  std::string s;
  // Rows and columns count from 1.
  for (int c = 1; c <= platform::kScreenCols; ++c) s.push_back(static_cast<char>(console.screen().cell(row, c).ch));
  return s;
}

std::string screenText(const platform::LocalConsole& console, int row) {
  std::string s = screenRow(console, row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Members are built in declaration order, so ctx exists before the line is installed in it.
DisplaySession::DisplaySession(SessionOptions o) : console(), ctx(clock, console), line(installFakeLine(ctx, clock)) {
  setUpCaller(ctx.session, o);
}

}  // namespace grapplon::testing
