// The two ends of a run: endSession's farewell in its ANSI and plain forms and the drop
// file written back by kind, and errorReport's banner, error names and log lines.
#include "door/session_end.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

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

// Ends sessions in different ways and then looks at the traces: bytes sent to the caller, the
// sysop's screen, the drop file, GTHOLD.ERR and the count of line closes. The session tests
// prepare a TestSession, call endSession, errorReport or reportException inside sessionEndOf,
// which hands back the exit code, and read the traces afterwards. reportException picks the
// hang-up ending or an error report by the exception it is given. Time is simulated, so a pause
// shows in the clock's seconds and in the logged time. errorName and errorCodeOf are checked on
// their own, without a session.
const std::string kEsc = "\x1b";
// A title of 70 characters: longer than the line can centre.
const std::string kLongTitle = "The Quillhaven Grapplon Championship Wrestling Federation Presents All";

// The 20 characters of "Thank you for using " and the 70 of the title make 90, more than the 80
// columns, so the line starts in column 1. The second line has 18 + 8 + 9 = 35 characters and
// starts in column (80 - 35) / 2 = 22, which puts its last blank in column 22 + 35 = 57.
TEST(Farewell, AnsiCallerByteForByteWithASeventyCharacterTitle) {
  ASSERT_EQ(kLongTitle.size(), 70u);
  TestSession s;
  // This kind has no write-back, so the ending adds no error text or pause to the farewell.
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  s.ctx.session.DoorTitle = kLongTitle;
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::show); }), 0);
  // Colour is set and reset around each piece, even an empty one: the title is followed by a
  // yellow piece with no text.
  const std::string expected = "\r\n" + at(2, 1) + kEsc + "[1;33;40mThank you for using " + kEsc + "[0m" +
                               kEsc + "[1;31;40m" + kLongTitle + kEsc + "[0m" + kEsc + "[1;33;40m" + kEsc +
                               "[0m\r\n" +  // the title line, too long to centre
                               "\r\n" + at(4, 22) + kEsc + "[1;36;40mPlease wait while " + kEsc + "[0m" +
                               kEsc + "[1;35;40mTest BBS" + kEsc + "[0m" + kEsc + "[1;36;40m reloads." +
                               kEsc + "[0m" +  // centred
                               at(4, 57) + kEsc + "[1;37;40m " + kEsc + "[0m\r\n";
  EXPECT_SENT(s.line.sent(), expected);
}

// Here the half of the free width is a count of blanks, not a column: 22 blanks put the text in
// column 23, one further right than the ANSI form.
TEST(Farewell, PlainCallerGetsLeadingBlanksInsteadOfCentring) {
  TestSession s({.ansi = false});
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  s.ctx.session.DoorTitle = kLongTitle;
  // If the blanks around the name were counted, the line would be 39 characters long and get 20
  // blanks instead of 22.
  s.ctx.configuration.BbsName = "  Test BBS  ";
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::show); }), 0);
  // (80 - 78) / 2 = 1 blank before the title; (80 - 35) / 2 = 22 before the trimmed name.
  EXPECT_SENT(s.line.sent(), "\r\n Thank you for using " + kLongTitle + "\r\n\r\n" + std::string(22, ' ') +
                                 "Please wait while Test BBS reloads. \r\n");
}

TEST(Farewell, TheGamesOwnTitleIsCentredForAnAnsiCaller) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::show); }), 0);
  // "Thank you for using Quillhaven's Grapplon " is 42 characters: column 19.
  EXPECT_NE(s.line.sent().find(at(2, 19) + kEsc + "[1;33;40mThank you for using "), std::string::npos)
      << visible(s.line.sent());
}

// A caller who came in through a DOOR.SYS and has spent ten minutes in the door, so that a
// write-back has a changed time to show.
class EndOfADoorSysSession : public ::testing::Test {
 protected:
  void SetUp() override {
    startFromDoorSys(s, request);
    // Drops what start-up sent, so that the test for a silent ending sees only the ending's own
    // bytes.
    s.line.take();
    // Ten minutes pass, and keepTimeAccount has to run after them: the write-back is expected to
    // carry 50 minutes, not the time the caller arrived with.
    s.clock.advance(10 * 60);
    display::keepTimeAccount(s.ctx);
    display::drawStatusLine(s.ctx);
  }
  TestSession s;
  std::optional<platform::LineRequest> request;
};

TEST_F(EndOfADoorSysSession, ModeNSendsNothingRewritesTheDropFileAndClosesTheLine) {
  // Counted from here because start-up opens the line a second time and may already have closed it
  // once.
  const int closes = s.line.closes();
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::skip); }), 0);
  EXPECT_EQ(s.line.sent(), "");
  const auto lines = platform::splitLines(s.dir.read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "50");
  EXPECT_EQ(lines[9], "Joe Caller");
  EXPECT_EQ(s.line.closes(), closes + 1);
  EXPECT_FALSE(s.ctx.carrierWatchArmed);
}

TEST_F(EndOfADoorSysSession, ACarrierLostDuringTheFarewellFinishesTheRunOnce) {
  // The line is down before the farewell begins, so the loss is met inside endSession, and the
  // hang-up ending has to take over from an ending already under way.
  s.line.hangUp();
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::show); }), 0);
  EXPECT_NE(s.screenText(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_EQ(platform::splitLines(s.dir.read("DOOR.SYS"))[18], "50");
}

// A hang-up that ended a wait deep inside the door (another node's roster lock) ends the
// session as a hang-up does: the drop file goes back, and no error is logged.
TEST_F(EndOfADoorSysSession, AHangUpThatEndedAWaitIsTakenAsAHangUp) {
  EXPECT_EQ(sessionEndOf([&] { door::reportException(s.ctx, platform::HangupWhileWaiting()); }), 0);
  EXPECT_NE(s.screenText(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_EQ(platform::splitLines(s.dir.read("DOOR.SYS"))[18], "50");
  EXPECT_FALSE(platform::fileExists(s.dir / "GTHOLD.ERR"));
}

// A write-back that fails while a hang-up is already ending the session (here the
// PCBoard user file has gone) is reported as any failure is, and the run still ends
// with exit 0 and the line given back: the failure must not escape the end in flight.
TEST(EndSession, AWriteBackThatFailsAfterAHangUpIsReportedAndTheRunEnds) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kPcboardSys;
  s.ctx.session.DropFilePath = (s.dir / "PCBOARD.SYS").string();
  // Neither PCBOARD.SYS nor USERS is created in the temporary folder, so the write-back meets
  // error 53, File not found.
  s.ctx.session.UsersFilePath = (s.dir / "USERS").string();
  s.ctx.session.UserRecord = 1;
  s.ctx.session.keptUserRecord = std::string(400, ' ');
  const int closes = s.line.closes();
  EXPECT_EQ(sessionEndOf([&] { door::reportException(s.ctx, platform::HangupWhileWaiting()); }), 0);
  // The first 25 characters reach just past the error number; the location and time after them are
  // left open.
  EXPECT_EQ(s.dir.read("GTHOLD.ERR").substr(0, 25), "Gatehold: ERROR #  53  in");
  EXPECT_EQ(s.screenText(20), std::string(19, ' ') + "File not found  Aborting.......");
  EXPECT_EQ(s.line.closes(), closes + 1);
}

// The LOCAL switch needs no configuration, so door.cfg is there only to show that the ending
// leaves files alone.
TEST(EndSession, ALocalSessionSaysReturningYouToDosAndWritesNothing) {
  TestSession s;
  s.dir.write("door.cfg", "unused");
  s.ctx.switches = door::parseCommandLine("LOCAL", s.env);
  door::doorStartUp(s.ctx);
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::show); }), 0);
  std::string screen;
  // Rows 24 and below belong to the status block. The line breaks around the text searched for
  // make it match a whole row, not part of one.
  for (int r = 1; r <= 23; ++r) screen += s.screenText(r) + "\n";
  EXPECT_NE(screen.find("\nReturning you to DOS\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Thank you"), std::string::npos);
  EXPECT_EQ(s.line.sent(), "");
  EXPECT_EQ(s.dir.read("door.cfg"), "unused");
}

TEST(EndSession, GtuserBbsWritesNothingAndShowsNoError) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kGtuserBbs;
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::skip); }), 0);
  // Row 20 is where the failure texts appear, so a blank row and no delay together mean that the
  // missing write-back was not taken as a failure.
  EXPECT_EQ(s.screenText(20), "");
  EXPECT_EQ(s.clock.delayedSeconds(), 0);
}

TEST(EndSession, BeforeAnyReaderRanShowsErrorWritingSystemFileForFourSeconds) {
  TestSession s;
  s.ctx.session.DropFileKind = session::kNoDropFile;
  EXPECT_EQ(sessionEndOf([&] { door::endSession(s.ctx, door::Farewell::skip); }), 0);
  EXPECT_EQ(s.screenText(20), std::string(19, ' ') + "Error writing System File!!");
  // Either cell may lie between the strokes of the large letters. A plain attribute such as 0x07
  // adds no bit to 0xCF, so one cell on a stroke is enough.
  EXPECT_EQ(s.console.screen().cell(8, 20).attr | s.console.screen().cell(9, 21).attr, 0xCF)
      << "the banner: blinking bright white on red";
  EXPECT_EQ(s.clock.delayedSeconds(), 4);
  EXPECT_FALSE(platform::fileExists(s.dir / "GTHOLD.ERR"));
}

TEST(ErrorReport, NamesTheErrorShowsTheBannerAndLogsOneLine) {
  TestSession s;
  EXPECT_EQ(sessionEndOf([&] { door::errorReport(s.ctx, 8, 0); }), 0);
  EXPECT_EQ(s.screenText(20), std::string(19, ' ') + "Undefined error  Aborting.......");
  EXPECT_EQ(s.console.screen().cell(20, 20).attr, platform::textAttribute(12 + 16, 0));
  // "Undefined error" fills columns 20 to 34 and two blanks follow, so "Aborting" starts in column
  // 37, in steady bright white after the blinking error name.
  EXPECT_EQ(s.console.screen().cell(20, 37).attr, platform::textAttribute(15, 0));
  bool banner = false;
  for (int r = 8; r <= 15; ++r)
    for (int c = 20; c <= 80; ++c)
      banner |= s.console.screen().cell(r, c).ch == '#' && s.console.screen().cell(r, c).attr == 0xCF;
  EXPECT_TRUE(banner);
  EXPECT_EQ(s.console.screen().bells(), 1u);
  // The clock starts at 10:00:00 and the report waits two seconds before it writes the log, hence
  // 10:00:02.
  EXPECT_EQ(s.dir.read("GTHOLD.ERR"), "Gatehold: ERROR #  8  in Line 0  ON 03-15-1996 AT 10:00:02\r\n");
  EXPECT_EQ(s.line.sent(), "") << "the caller sees nothing of it";
}

TEST(ErrorReport, ALocalKeyEndsTheWaitAndTheLineIsGivenBack) {
  TestSession s;
  armCarrierWatch(s);
  // A key already waiting cuts the two-second pause short, so the log line below says 10:00:00.
  s.console.pushKeys("x");
  EXPECT_EQ(sessionEndOf([&] { door::errorReport(s.ctx, 53, 30); }), 0);
  EXPECT_EQ(s.dir.read("GTHOLD.ERR"), "Gatehold: ERROR #  53  in Line 30  ON 03-15-1996 AT 10:00:00\r\n");
  // This session did not go through start-up, so the one close is the report's own.
  EXPECT_EQ(s.line.closes(), 1);
  EXPECT_FALSE(s.ctx.carrierWatchArmed);
}

TEST(ErrorReport, TwoReportsInTwoRunsLeaveTwoLinesTheOlderFirst) {
  TempDir shared;
  for (int code : {53, 62}) {
    TestSession s;
    s.ctx.gameDir = shared.path();
    // The runs log at 53 + 2 = 55 seconds and at 62 + 2 = 64 seconds, which is 10:01:04.
    s.clock.advance(code);  // a later run
    EXPECT_EQ(sessionEndOf([&] { door::errorReport(s.ctx, code, -1); }), 0);
  }
  EXPECT_EQ(shared.read("GTHOLD.ERR"),
            "Gatehold: ERROR #  53  in Line-1  ON 03-15-1996 AT 10:00:55\r\n"
            "Gatehold: ERROR #  62  in Line-1  ON 03-15-1996 AT 10:01:04\r\n");
}

TEST(ErrorReport, AnUnwritableLogStillEndsTheRun) {
  TestSession s;
  // No part of this path exists, so the log cannot be opened; that failure must not start another
  // report or keep the run from ending.
  s.ctx.gameDir = s.dir / "no" / "such" / "dir";
  EXPECT_EQ(sessionEndOf([&] { door::errorReport(s.ctx, 61, 0); }), 0);
}

// A code without a name of its own, zero and negative codes included, falls back to "Undefined
// error".
TEST(ErrorNames, ByCode) {
  const std::pair<int, const char*> cases[] = {{53, "File not found"},        {62, "Input Past End"},
                                               {9, "Subscript out of range"}, {75, "Path/File access error"},
                                               {68, "Device unavailable"},    {8, "Undefined error"},
                                               {0, "Undefined error"},        {-3, "Undefined error"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(door::errorName(code), name) << code;
}

// std::overflow_error and std::system_error both derive from std::runtime_error, which gives 0, so
// the narrower types have to be recognised first. A full disk (ENOSPC) becomes 61, the same code a
// DoorError can carry itself.
TEST(ErrorCodes, OfStrayExceptions) {
  EXPECT_EQ(door::errorCodeOf(platform::DoorError(61, 4)), 61);
  EXPECT_EQ(door::errorCodeOf(std::bad_alloc()), 7);
  EXPECT_EQ(door::errorCodeOf(std::out_of_range("x")), 9);
  EXPECT_EQ(door::errorCodeOf(std::overflow_error("x")), 6);
  EXPECT_EQ(door::errorCodeOf(std::invalid_argument("x")), 5);
  EXPECT_EQ(door::errorCodeOf(std::system_error(ENOSPC, std::generic_category())), 61);
  EXPECT_EQ(door::errorCodeOf(std::runtime_error("x")), 0);
}

TEST(ErrorCodes, TheHandlerReportsADoorErrorWithItsLocation) {
  TestSession s;
  EXPECT_EQ(sessionEndOf([&] { door::reportException(s.ctx, platform::DoorError(75, 12)); }), 0);
  EXPECT_NE(s.dir.read("GTHOLD.ERR").find("ERROR #  75  in Line 12  ON "), std::string::npos);
}

}  // namespace
}  // namespace grapplon::testing
