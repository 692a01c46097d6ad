#include "support/test_session.h"

namespace grapplon::testing {

namespace {
FakeTransport& installLine(door::DoorContext& ctx, VirtualClock& clock) {
  auto line = std::make_unique<FakeTransport>(clock);
  FakeTransport& ref = *line;
  ctx.transport = std::move(line);
  ref.open();
  return ref;
}
}  // namespace

TestSession::TestSession(SessionOptions o)
    : console(), ctx(clock, console, env, dir.path()), line(installLine(ctx, clock)) {
  auto& s = ctx.session;
  s.UserName = o.userName;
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
  s.LogonMinute = 600;
  s.DoorStartMinute = 600;
  s.DoorTitle = "Quillhaven's Grapplon ";
  s.DoorVersion = "2.0.0";
  s.LastDateOn = "03-14-96";
  s.DropFileKind = session::kDoorSys;
  // Where the session's drop file is written back when a test ends it.
  s.DropFilePath = (dir.path() / "DOOR.SYS").string();
  ctx.door.keyboardTimeout = 15000;
  ctx.door.BbsName = "Test BBS";
}

std::string TestSession::screenRow(int row) const {
  std::string s;
  for (int c = 1; c <= platform::kScreenCols; ++c) s.push_back(static_cast<char>(console.screen().cell(row, c).ch));
  return s;
}

std::string TestSession::screenText(int row) const {
  std::string s = screenRow(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace grapplon::testing
