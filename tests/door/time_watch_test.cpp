// The watches that give the line back: the keyboard time-out, the time limit, the port
// refresh in a caller's silence, and the carrier lost at any step, also across midnight.
#include "door/time_watch.h"

#include <gtest/gtest.h>

#include "display/display.h"
#include "display/status_line.h"
#include "door/input.h"
#include "door_fixture.h"
#include "session/caller_session.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "support/bytes.h"

namespace grapplon::testing {
namespace {

const std::string kLightRed = "\x1b[1;31;40m";
// The empty prompt of an answer read in light cyan at row 1, column 1.
const std::string kPrompt = "\x1b[1;1f\x1b[1;36;40m\x1b[0m";

TEST(KeyboardTimeout, MessageForTheDoorsDefaultAndTheGamesTimeout) {
  EXPECT_EQ(door::keyboardTimeoutMessage(300), "Keyboard timeout after 5.0 minutes . . .");
  EXPECT_EQ(door::keyboardTimeoutMessage(15000), "Keyboard timeout after 250.0 minutes . . .");
  EXPECT_EQ(door::keyboardTimeoutMessage(330), "Keyboard timeout after 5.50 minutes . . .");
}

struct TimeoutCase {
  int16_t keyboardTimeout;  // as set before the check
  int32_t idle;
  int column;  // where the centred message starts
  const char* message;
};

class KeyboardTimeoutStrikes : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(KeyboardTimeoutStrikes, WithTheCentredMessageABellAndThreeSeconds) {
  const auto& c = GetParam();
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  s.ctx.keyboardTimeout = c.keyboardTimeout;
  s.clock.advance(c.idle);
  int32_t lastKey = door::secondsOfDay(s.clock) - c.idle;
  EXPECT_EQ(sessionEndOf([&] { door::checkTime(s.ctx, lastKey); }), 0);
  const std::string expected = "\r\n\r\n" + at(3, c.column) + kLightRed + c.message + kReset + "\a\r\n";
  EXPECT_SENT(s.line.sent().substr(0, expected.size()), expected);
  EXPECT_EQ(s.clock.delayedSeconds(), 3);
  EXPECT_NE(s.line.sent().find("Thank you for using"), std::string::npos) << "the farewell follows";
}

INSTANTIATE_TEST_SUITE_P(
    Door, KeyboardTimeoutStrikes,
    ::testing::Values(TimeoutCase{30, 301, 20, "Keyboard timeout after 5.0 minutes . . ."},
                      TimeoutCase{300, 301, 20, "Keyboard timeout after 5.0 minutes . . ."},
                      TimeoutCase{15000, 15001, 19, "Keyboard timeout after 250.0 minutes . . ."}));

TEST(KeyboardTimeout, NotAtTheLimitItself) {
  TestSession s;
  s.ctx.keyboardTimeout = 30;
  s.clock.advance(300);
  int32_t lastKey = door::secondsOfDay(s.clock) - 300;
  door::checkTime(s.ctx, lastKey);
  EXPECT_EQ(s.ctx.keyboardTimeout, 300) << "a time-out below a minute is raised to 300";
  EXPECT_EQ(s.line.sent(), "");
}

TEST(KeyboardTimeout, IdleTimeIsMeasuredAcrossMidnight) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  s.ctx.keyboardTimeout = 300;
  s.clock.set(23, 58, 0);
  int32_t lastKey = door::secondsOfDay(s.clock);
  s.clock.advance(240);  // 00:02:00, four minutes of silence
  door::checkTime(s.ctx, lastKey);
  EXPECT_EQ(s.line.sent(), "");
  s.clock.advance(61);  // 00:03:01
  EXPECT_EQ(sessionEndOf([&] { door::checkTime(s.ctx, lastKey); }), 0);
  EXPECT_NE(s.line.sent().find("Keyboard timeout after 5.0 minutes"), std::string::npos);
}

TEST(KeyboardTimeout, EndsASilentCallersWaitingAnswer) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  s.ctx.keyboardTimeout = 300;
  const double start = s.clock.steady();
  EXPECT_EQ(sessionEndOf([&] {
              door::readAnswer(s.ctx,
                               {.maxLength = 80, .echoForeground = 0, .promptForeground = 11, .echo = false});
            }),
            0);
  const double ended = s.clock.steady() - start;
  EXPECT_GE(ended, 301 + 3);
  EXPECT_LE(ended, 302 + 3);
  EXPECT_NE(s.line.sent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
}

TEST(TimeLimit, OneMinuteLeftEndsTheSessionTwoDoNot) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  int32_t lastKey = door::secondsOfDay(s.clock);
  s.ctx.session.MinutesLeftNow = 2;
  door::checkTime(s.ctx, lastKey);
  EXPECT_EQ(s.line.sent(), "");
  s.ctx.session.MinutesLeftNow = 1;
  EXPECT_EQ(sessionEndOf([&] { door::checkTime(s.ctx, lastKey); }), 0);
  const std::string expected =
      "\r\n" + at(2, 23) + kLightRed + "Sorry, but your time has expired!" + kReset + "\a\r\n";
  EXPECT_SENT(s.line.sent().substr(0, expected.size()), expected);
  EXPECT_EQ(s.clock.delayedSeconds(), 0);
}

// The time account is kept at each half minute of the clock, and the time limit falls at
// the update that finds less than two minutes left: with 3 minutes from 10:00, the one of
// 10:02:00. Where nobody sees the status block the wait sleeps through the half minutes
// before it, and their account is made up, so the session ends at the same moment.
TEST(TimeLimit, FallsDuringASilentWaitAtTheHalfMinuteThatFindsItWhetherOrNotTheStatusIsSeen) {
  struct Case {
    const char* name;
    bool local;
    bool seen;  // a front end someone watches, or the headless console
    int waits;  // until the time limit
  } cases[] = {
      {"a local session, headless", true, false, 1},
      {"a caller on a line, headless", false, false, 1},
      {"a caller on a line, the screen seen", false, true, 4},  // 10:00:30 … 10:02:00
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession s({.local = c.local});
    if (c.seen) installKeyboard(s);
    s.ctx.session.DropFileKind = session::kGtuserBbs;
    s.ctx.session.MinutesLeft = 3;
    s.ctx.keyboardTimeout = 600;
    s.ctx.lineReopenable = false;
    s.clock.set(10, 0, 0, 0.25);
    const double start = s.clock.steady();
    const int before = s.clock.waitCalls();
    EXPECT_EQ(sessionEndOf([&] {
                door::readAnswer(s.ctx, {.maxLength = 80, .echoForeground = 0, .promptForeground = 11});
              }),
              0);
    // The notice and the farewell have no pause: the session ends where the limit fell.
    EXPECT_DOUBLE_EQ(s.clock.steady() - start, 120 - 0.25) << "at 10:02:00";
    EXPECT_EQ(s.clock.waitCalls() - before, c.waits);
    const std::string notice = "Sorry, but your time has expired!";
    bool shown = false;
    for (int row = 1; row <= 25; ++row) shown = shown || s.screenText(row).find(notice) != std::string::npos;
    EXPECT_TRUE(shown);
    if (!c.local) {
      EXPECT_NE(s.line.sent().find(notice), std::string::npos);
    }
    EXPECT_EQ(s.ctx.session.MinutesLeftNow, 1);
    EXPECT_EQ(s.ctx.session.MinutesInDoor, 2) << "the account of 10:02";
  }
}

TEST(RefreshPort, ASilentCallerGetsTheLineReopenedTwiceOrThriceAtFiftyAndAHundredAndTenSeconds) {
  TestSession s;
  armCarrierWatch(s);
  s.line.typeAfter(130, "ok\r");
  door::Answer answer =
      door::readAnswer(s.ctx, {.maxLength = 80, .echoForeground = 0, .promptForeground = 11});
  EXPECT_EQ(answer.text, "ok") << "typing works after the refreshes";
  // At 50 and 53, 110 and 113 seconds of silence: each refresh takes two seconds and the
  // loop's next pass comes at the next whole second.
  EXPECT_EQ(s.line.closes(), 4);
  EXPECT_EQ(s.line.opens(), 1 + 4);
  EXPECT_EQ(s.clock.delayedSeconds(), 8) << "two seconds with the line closed, each time";
  EXPECT_SENT(s.line.sent(),
              kPrompt + at(1, 1) + "\x1b[0;30;40mo\x1b[0m" + at(1, 2) + "\x1b[0;30;40mk\x1b[0m\r\n")
      << "the caller sees nothing of it";
  EXPECT_TRUE(s.ctx.carrierWatchArmed);
}

TEST(RefreshPort, NotBeforeFiftySecondsNorInALocalSession) {
  TestSession s;
  s.line.typeAfter(49, "\r");
  door::readAnswer(s.ctx, {.maxLength = 80, .echoForeground = 0, .promptForeground = 11});
  EXPECT_EQ(s.line.closes(), 0);

  TestSession local({.local = true});
  local.clock.setLimit(200);
  // Nothing ends a local wait but a key: stop it at 130 seconds with ENTER.
  auto& kb = installKeyboard(local);
  kb.after(130, "\r");
  door::readAnswer(local.ctx, {.maxLength = 80, .echoForeground = 0, .promptForeground = 11});
  EXPECT_EQ(local.line.closes(), 0);
}

TEST(RefreshPort, AHandedOverLineStaysOpenThroughTheRefresh) {
  TestSession s;
  armCarrierWatch(s);
  s.ctx.lineReopenable = false;
  door::refreshPort(s.ctx);
  EXPECT_EQ(s.line.closes(), 0);
  EXPECT_EQ(s.clock.delayedSeconds(), 2);
  EXPECT_TRUE(s.ctx.carrierWatchArmed);
}

TEST(RefreshPort, ALineGoneWhileClosedIsCarrierLoss) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  armCarrierWatch(s);
  s.line.hangUp();
  EXPECT_EQ(sessionEndOf([&] { door::refreshPort(s.ctx); }), 0);
  EXPECT_NE(s.screenText(10).find("Carrier lost ..."), std::string::npos);
}

class CarrierLost : public ::testing::Test {
 protected:
  void SetUp() override {
    startFromDoorSys(s, request);
    before = s.dir.read("DOOR.SYS");
    s.clock.advance(5 * 60);
    display::keepTimeAccount(s.ctx);  // 5 minutes used: 55 left
    display::drawStatusLine(s.ctx);
  }
  TestSession s;
  std::optional<platform::LineRequest> request;
  std::string before;
};

TEST_F(CarrierLost, InTheMiddleOfAScreenEndsTheSessionAndWritesTheDropFileBack) {
  display::displayText(s.ctx, "First line", {.newLine = true});
  s.line.take();
  s.line.hangUp();
  const int closesBefore = s.line.closes();
  EXPECT_EQ(sessionEndOf([&] { display::displayText(s.ctx, "Second line", {.newLine = true}); }), 0);
  EXPECT_EQ(s.screenText(10), std::string(19, ' ') + "Carrier lost ... Loading Test BBS");
  EXPECT_EQ(s.console.screen().cell(10, 20).attr, platform::textAttribute(12, 0));
  EXPECT_EQ(s.console.screen().cell(10, 37).attr, platform::textAttribute(11, 0));
  const auto lines = platform::splitLines(s.dir.read("DOOR.SYS"));
  ASSERT_GE(lines.size(), 19u);
  EXPECT_EQ(lines[18], "55") << "the minutes left go back to the BBS";
  EXPECT_NE(s.dir.read("DOOR.SYS"), before);
  EXPECT_EQ(s.line.closes(), closesBefore + 1);
  EXPECT_FALSE(platform::fileExists(s.dir / "GTHOLD.ERR"));
}

TEST_F(CarrierLost, WhileWaitingForAnAnswerWithTheLocalDisplayOffShowsNothingLocally) {
  s.ctx.session.LocalDisplay = false;
  s.console.screen().clearAll();
  s.line.typeAfter(3, "ab");
  s.line.hangUpWhenDrained();
  EXPECT_EQ(sessionEndOf([&] { door::askLine(s.ctx); }), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.screenText(r), "") << "row " << r;
  EXPECT_EQ(platform::splitLines(s.dir.read("DOOR.SYS"))[18], "55");
}

// The wall clock stepped while a caller is on (an NTP correction, the change to or from
// summer time), midnight crossed or not: the idle time, the minutes used and the minutes
// left go on as the steady count says, and both time lines of DOOR.SYS go back agreeing.
struct WallStepCase {
  int startHour, startMinute;
  double step;  // seconds the wall clock jumps, five minutes into the session
  const char* shownAfter;  // the time of day in the status block a minute after the step
};

class WallClockStep : public ::testing::TestWithParam<WallStepCase> {};

TEST_P(WallClockStep, NeitherEndsTheSessionNorGivesItTime) {
  const auto& c = GetParam();
  TestSession s;
  s.clock.set(c.startHour, c.startMinute, 0);
  std::optional<platform::LineRequest> request;
  startFromDoorSys(s, request);  // 60 minutes left
  s.ctx.keyboardTimeout = 600;
  int32_t lastKey = door::secondsOfDay(s.clock);
  s.clock.advance(5 * 60);
  s.clock.stepWall(c.step);
  s.clock.advance(60);
  s.line.take();
  display::keepTimeAccount(s.ctx);
  display::drawStatusLine(s.ctx);
  door::checkTime(s.ctx, lastKey);  // six minutes idle of ten
  EXPECT_EQ(s.line.sent(), "") << "the session goes on";
  EXPECT_EQ(s.ctx.session.MinutesInDoor, 6);
  EXPECT_EQ(s.ctx.session.MinutesLeftNow, 54);
  EXPECT_EQ(s.screenRow(25).substr(74, 5), c.shownAfter) << "the wall clock still names the time";
  s.clock.advance(4 * 60 + 1);  // ten minutes and a second idle: the time-out strikes on time
  EXPECT_EQ(sessionEndOf([&] { door::checkTime(s.ctx, lastKey); }), 0);
  EXPECT_NE(s.line.sent().find("Keyboard timeout"), std::string::npos);
  const auto lines = platform::splitLines(s.dir.read("DOOR.SYS"));
  ASSERT_GE(lines.size(), 19u);
  EXPECT_EQ(std::stoi(lines[18]) * 60, std::stoi(lines[17])) << "seconds and minutes left agree";
  EXPECT_EQ(lines[18], "54") << "as last counted";
}

INSTANTIATE_TEST_SUITE_P(Door, WallClockStep,
                         ::testing::Values(WallStepCase{10, 0, -3600, "09:06"},     // fall back an hour
                                           WallStepCase{10, 0, 7200, "12:06"},      // two hours ahead
                                           WallStepCase{23, 58, 0, "00:04"},        // midnight, no step
                                           WallStepCase{23, 30, 3600, "00:36"},     // ahead past midnight
                                           WallStepCase{0, 30, -3600, "23:36"}));  // back past midnight

// A silent caller at questions that each give up after three minutes and are asked again
// (as the game's menus are): without the sysop's /IDLE switch only the game's keyboard
// time-out could end it, which every new question starts again; with /IDLE:10 the
// caller is let go ten minutes after the last key, with the keyboard time-out's message.
TEST(IdleLimit, EndsACallerWhoseQuestionsKeepGivingUp) {
  for (const bool withSwitch : {false, true}) {
    SCOPED_TRACE(withSwitch ? "/IDLE:10" : "no switch");
    TestSession s;
    s.ctx.session.DropFileKind = session::kGtuserBbs;
    s.ctx.session.MinutesLeft = 999;
    s.dir.write("door.cfg", "x\r\n");
    s.ctx.switches = door::parseCommandLine(withSwitch ? "door.cfg /idle:10" : "door.cfg", s.env);
    s.ctx.keyboardTimeout = 15000;
    s.ctx.keyTimes.lastCallerKey = s.clock.steady();
    s.line.typeAfter(100, "a");  // a key: the idle limit counts from here
    const double start = s.clock.steady();
    int asked = 0;
    if (withSwitch) {
      EXPECT_EQ(sessionEndOf([&] {
                  for (; asked < 10; ++asked) door::askLine(s.ctx);
                }),
                0);
      EXPECT_NEAR(s.clock.steady() - start, 100 + 600 + 3, 2) << "ten minutes after the key, and the 3 s pause";
      EXPECT_NE(s.line.sent().find("Keyboard timeout after 10.0 minutes . . ."), std::string::npos);
    } else {
      for (; asked < 10; ++asked) EXPECT_EQ(door::askLine(s.ctx).end, door::AnswerEnd::timedOut);
      EXPECT_GT(s.clock.steady() - start, 1700) << "nine questions gave up, and nothing ended the session";
    }
  }
}

}  // namespace
}  // namespace grapplon::testing
