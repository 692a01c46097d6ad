// The output side of a session in one test process: the virtual clock, a headless
// console, a fake caller line and the caller's session record, with no door around them.
// The door's tests use TestSession (support/test_session.h), which adds the door.
#pragma once

#include <filesystem>
#include <string>

#include "display/display_context.h"
#include "platform/local_console.h"
#include "session/caller_session.h"
#include "support/fake_transport.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {

struct SessionOptions {
  bool ansi = true;         // AnsiOn and ColorWanted
  bool local = false;       // LocalMode: nothing goes to the line
  bool localDisplay = true; // LocalDisplay
  std::string userName = "Joe Caller";
};

// The caller of every test session: node 1, logged on at 10:00 with 60 minutes, through
// a DOOR.SYS (written back to `dropFileDir` when one is given).
void setUpCaller(session::CallerSession& s, const SessionOptions& o, const std::filesystem::path& dropFileDir = {});
// A fake caller line, opened, as the context's transport.
FakeTransport& installFakeLine(display::DisplayContext& ctx, VirtualClock& clock);
// The text of local screen row `row` (80 characters, CP437 bytes), and the same with
// trailing blanks cut.
std::string screenRow(const platform::LocalConsole& console, int row);
std::string screenText(const platform::LocalConsole& console, int row);

class DisplaySession {
 public:
  explicit DisplaySession(SessionOptions options = {});

  VirtualClock clock;
  platform::LocalConsole console;
  display::DisplayContext ctx;
  FakeTransport& line;  // owned by ctx.transport

  std::string screenRow(int row) const { return testing::screenRow(console, row); }
  std::string screenText(int row) const { return testing::screenText(console, row); }
};

}  // namespace grapplon::testing
