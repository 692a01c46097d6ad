// Helpers shared by the door's session tests: the scripted keyboard and the start from a
// drop file (in support/), the carrier watch as doorStartUp arms it, and a session's end.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "door/caller_line.h"
#include "door/startup.h"
#include "door/session_end.h"
#include "door/time_watch.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/local_console.h"
#include "support/door_start.h"
#include "support/door_sys_text.h"
#include "support/scripted_keyboard.h"
#include "support/test_session.h"

namespace grapplon::testing {

// The fake line as doorStartUp leaves it: open, with the carrier watch armed.
inline void armCarrierWatch(TestSession& s) {
  s.ctx.carrierWatchArmed = true;
  s.ctx.onCarrierLost = [&s] { door::carrierLost(s.ctx); };
}

// Runs `f`, which must end the session; returns the exit code it ended with.
template <typename F>
int sessionEndOf(F&& f) {
  try {
    f();
  } catch (const platform::SessionEnd& end) {
    return end.exitCode;
  }
  ADD_FAILURE() << "the session did not end";
  return -1;
}

// A session started from a configuration file in the test's game directory.
class StartUp : public ::testing::Test {
 protected:
  // As main runs it: a run-time failure goes to the error report.
  void start(const std::string& tail) {
    useFakeLine(s, request);
    s.ctx.switches = door::parseCommandLine(tail, s.env);
    try {
      door::doorStartUp(s.ctx);
    } catch (const platform::DoorError& e) {
      door::reportException(s.ctx, e);
    }
  }
  void writeConfig(const std::string& dropFileLine) { s.dir.write("door.cfg", doorConfig(dropFileLine)); }
  std::string errorLog() const {
    return platform::fileExists(s.dir / "GTHOLD.ERR") ? s.dir.read("GTHOLD.ERR") : std::string();
  }

  TestSession s;
  std::optional<platform::LineRequest> request;
};

}  // namespace grapplon::testing
