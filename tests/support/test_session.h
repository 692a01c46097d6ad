// A whole door session in one test process: the virtual clock, a headless console, a
// fake caller line and a temporary game directory. Two can run side by side.
#pragma once

#include <string>

#include "door/door_context.h"
#include "platform/environment.h"
#include "platform/local_console.h"
#include "support/display_session.h"
#include "support/fake_transport.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {

class TestSession {
 public:
  explicit TestSession(SessionOptions options = {});

  VirtualClock clock;
  platform::LocalConsole console;
  platform::MapEnvironment env;
  TempDir dir;
  door::DoorContext ctx;
  FakeTransport& line;  // owned by ctx.transport

  // The text of local screen row `row` (80 characters, CP437 bytes).
  std::string screenRow(int row) const { return testing::screenRow(console, row); }
  // Row text with trailing blanks cut.
  std::string screenText(int row) const { return testing::screenText(console, row); }
};

}  // namespace grapplon::testing
