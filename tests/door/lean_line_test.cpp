// The lean line in the door: which callers get it (the switches, the connect rate of the
// drop file), and the places where the door drops what it knows of the caller's screen,
// so that what follows is sent whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "display/display.h"
#include "door/prompts.h"
#include "door/session_end.h"
#include "door/switches.h"
#include "door/sysop_keys.h"
#include "door/time_watch.h"
#include "door_fixture.h"
#include "support/bytes.h"

namespace grapplon::testing {
namespace {

TEST(LeanLineChoice, BySwitchOrElseForALineOf9600BitsOrLess) {
  struct Case {
    const char* command;
    const char* speed;
    bool lean;
  } cases[] = {
      {"door.cfg", "38400", false},      {"door.cfg", "2400", true},        {"door.cfg", "9600", true},
      {"door.cfg", "14400", false},      {"door.cfg", "300", true},         {"door.cfg", " 1200", true},
      {"door.cfg", "0", false},          {"door.cfg", "LOCAL", false},      {"door.cfg", "", false},
      {"door.cfg", "115200", false},     {"door.cfg /LEAN", "38400", true}, {"door.cfg /lean", "115200", true},
      {"door.cfg /NOLEAN", "2400", false}, {"door.cfg /NOLEAN /LEAN", "2400", false},
  };
  platform::MapEnvironment env;
  for (const Case& c : cases) {
    EXPECT_EQ(door::leanLineWanted(door::parseCommandLine(c.command, env), c.speed), c.lean)
        << c.command << " at " << c.speed;
  }
}

TEST(LeanLineChoice, TheDoorStartedOnASlowLineSendsTheLeanLine) {
  for (const char* speed : {"2400", "38400"}) {
    SCOPED_TRACE(speed);
    TestSession s;
    std::optional<platform::LineRequest> request;
    DoorSysFields f;
    f.speed = speed;
    startFromDoorSys(s, request, f);
    // The same line drawn twice: on the lean line the second time sends nothing.
    display::displayText(s.ctx, "", {});  // the colours known
    display::displayText(s.ctx, "Please Select Move : ", {.foreground = 11, .row = 16, .column = 1});
    display::flushToCaller(s.ctx);
    s.line.take();
    display::displayText(s.ctx, "Please Select Move : ", {.foreground = 11, .row = 16, .column = 1});
    display::flushToCaller(s.ctx);
    EXPECT_EQ(s.line.sent().empty(), std::string(speed) == "2400") << visible(s.line.sent());
  }
}

// A session on the lean line whose caller's screen shows a line; after `event` the same
// line drawn again must reach the caller.
class LeanLineForgets : public ::testing::Test {
 protected:
  void SetUp() override {
    display::chooseLeanLine(s.ctx, true);
    armCarrierWatch(s);
    display::displayText(s.ctx, "", {});  // the colours known
    drawLine();
  }
  void drawLine() {
    display::displayText(s.ctx, kLine, {.foreground = 11, .row = 5, .column = 1});
    display::flushToCaller(s.ctx);
  }
  // What the caller got for the line drawn again after the event.
  std::string lineAgain() {
    s.line.take();
    drawLine();
    return s.line.sent();
  }
  static constexpr const char* kLine = "Announcer : the bell rings";
  TestSession s;
};

TEST_F(LeanLineForgets, NothingWhenNothingHappened) { EXPECT_SENT(lineAgain(), ""); }

TEST_F(LeanLineForgets, AfterAScreenFile) {
  s.dir.write("note.asc", "A screen file\r\n");
  door::showFile(s.ctx, "note.asc");
  EXPECT_NE(lineAgain().find(kLine), std::string::npos);
}

TEST_F(LeanLineForgets, AfterTheLineWasClosedAndOpenedAgain) {
  s.ctx.lineReopenable = true;
  door::refreshPort(s.ctx);
  ASSERT_EQ(s.line.opens(), 2);
  EXPECT_NE(lineAgain().find(kLine), std::string::npos);
}

TEST_F(LeanLineForgets, AfterASysopChat) {
  constexpr uint16_t kF10 = 17408;
  auto& kb = installKeyboard(s);
  kb.after(1, "\x1b");        // the sysop ends the chat
  s.line.typeAfter(2, "\r");  // the pause after it
  door::sysopKey(s.ctx, kF10);
  ASSERT_NE(s.line.sent().find("Sysop CHAT ended at"), std::string::npos);
  EXPECT_NE(lineAgain().find(kLine), std::string::npos);
}

// At the end of the session the terminal is left as the door's stream leaves it, the
// colours too, for the BBS's next text.
TEST(LeanLineRelease, TheBbsFindsTheDoorsColours) {
  TestSession s;
  display::chooseLeanLine(s.ctx, true);
  armCarrierWatch(s);
  display::displayText(s.ctx, "bye", {.foreground = 14, .background = 1, .row = 5, .column = 1});
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::skip); }), 0);
  const std::string& sent = s.line.sent();
  EXPECT_NE(sent.find("bye"), std::string::npos) << visible(sent);
  ASSERT_GE(sent.size(), kReset.size());
  EXPECT_SENT(sent.substr(sent.size() - kReset.size()), kReset);
}

}  // namespace
}  // namespace grapplon::testing
