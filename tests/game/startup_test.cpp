// The start-up screens, the greeting, the scoreboard question, the main menu and the way
// out, played as scripted sessions on virtual time.
#include "door/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/screen_loop.h"
#include "game/startup_menu.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "roster/player_file.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"
#include "support/fake_transport.h"
#include "support/roster_bytes.h"
#include "support/test_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

using game::Screen;

// The scripted replies wait for these fragments of the output. kPause also marks where the output
// is cut or how many pages went out.
constexpr const char* kPause = "to Continue";
constexpr const char* kMenuLast = "Quit to BBS";
constexpr const char* kScoreQuestion = "Scoreboard (Y/N): ";

// Counts matches that do not overlap, since each search resumes behind the last match. The needle
// must not be empty, or the search would stay at one position forever.
size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// Copies both the ANSI and the plain variants, so that a game can show either. The directory must
// not hold them yet, as copy_file throws when the target exists.
void copyScreens(const TempDir& dir) {
  for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"}) {
    std::filesystem::copy_file(std::filesystem::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name);
  }
}

// Gives the file's bytes as they are, line ends included, so a test that expects joined lines has
// to strip them first.
std::string screenFile(const char* name) {
  TempDir d;
  std::filesystem::copy_file(std::filesystem::path(GRAPPLON_SOURCE_DIR) / "screens" / name, d / name);
  return d.read(name);
}

// A session with the screen files in its game directory and a game on top of it.
struct Game {
  // Members are built in the order they are declared, ts, rng, game, whatever the initialiser list
  // names, so the context gets a session and a random source that already exist. The screen files
  // are in place before any screen is run.
  explicit Game(SessionOptions o = {}) : ts(o), game(ts.ctx, rng) { copyScreens(ts.dir); }
  TestSession ts;
  // A fixed seed makes the random draws the same on every run.
  platform::MersenneRandom rng{7};
  game::GameContext game;

  // The caller's terminal answers the ANSI query, and ENTER at the opening screen.
  Screen open() {
    // ESC[6n asks the terminal for its cursor position, and this reply reports row 5, column 1. A
    // plain session leaves the query unanswered.
    if (ts.ctx.session.AnsiOn) ts.line.answer("\x1b[6n", "\x1b[5;1R");
    // Both replies have to be scripted before openingScreens, because that one call runs right
    // through the query and the pause.
    ts.line.answer(kPause, "\r");
    return game::openingScreens(game);
  }
};

// The order matters: record numbers count from 1, so the two built-in wrestlers are records 1 and
// 2 and the given owner gets record 3.
std::vector<RawRecord> seededPlus(const std::string& owner, const std::string& name) {
  RawRecord bullet = rawWrestler("WDPOP7", "The Bullet");
  RawRecord heart = rawWrestler("GOUYQ5", "Universal Heart Throb");
  return {bullet, heart, rawWrestler(owner, name)};
}

// Starts with no player.dat, so the opening screens must create it. The new caller then makes a
// wrestler and quits at the menu within a single runGame call.
TEST(GameStart, FirstStartSeedsTheRosterAndSendsTheCallerToCreationThenTheMenu) {
  Game g;
  EXPECT_EQ(g.open(), Screen::createWrestler);
  const std::string seeded = g.ts.dir.read("player.dat");
  // Two records of 180 bytes make 360. This is an ASSERT because the substr calls below would
  // throw on a file that is too short.
  ASSERT_EQ(seeded.size(), 360u);
  // The ring name follows the 30-byte owner field, so it starts at byte 30 of a record, and at 180
  // + 30 = 210 for the second one.
  EXPECT_EQ(seeded.substr(30, 10), "The Bullet");
  EXPECT_EQ(seeded.substr(180 + 30, 21), "Universal Heart Throb");

  auto& line = g.ts.line;
  line.answer("call Yourself? ", "Ravager\r");
  line.answer("alignment you wish to have: ", "1\r");
  line.answer("say to the crowd :", "Boo me\r");
  line.answer("say to your opponent :", "You lose\r");
  // A single key without a carriage return, unlike the text answers around it.
  line.answer("Probability of Hit", "6");
  // Only the first of the ten move prompts is matched; the other nine choices are typed ahead in
  // the same reply.
  line.answer("Enter 1st Move", "1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r");
  line.answer("Object :", "40\r");
  line.answer("ring and rest :", "20\r");
  line.answer(kMenuLast, "3");
  // Drops the output of the opening screens, so that the searches below see only what runGame
  // sent.
  line.take();
  // Choosing 3 at the menu ends the session by exception, so runGame does not return here.
  EXPECT_THROW(game::runGame(g.game, Screen::createWrestler), platform::SessionEnd);

  const std::string sent = line.sent();
  // A caller who has just made a wrestler goes straight to the menu, without the greeting or the
  // scoreboard question.
  EXPECT_EQ(count(sent, "MAIN MENU"), 1u);
  EXPECT_EQ(sent.find("Welcome Back"), std::string::npos);
  EXPECT_EQ(sent.find(kScoreQuestion), std::string::npos);
  // The seeded wrestlers hold records 1 and 2, so the new one is record 3 and the file grows to 3
  // * 180 = 540 bytes.
  EXPECT_EQ(g.game.roster.playerRecordNo, 3);
  EXPECT_EQ(g.game.callerRingName, "Ravager");
  const std::string roster = g.ts.dir.read("player.dat");
  ASSERT_EQ(roster.size(), 540u);
  // The third record starts at byte 2 * 180 = 360 with the owner's name, padded with blanks to 30
  // bytes: 10 letters and 20 blanks.
  EXPECT_EQ(roster.substr(360, 30), "Joe Caller" + std::string(20, ' '));
}

TEST(GameStart, TheBuiltInOwnersFindTheirComputerWrestlers) {
  struct Case {
    std::string user;
    Screen next;
    int record;
  };
  // The owner's name is compared with its case: "wdpop7" does not find the record of "WDPOP7" and
  // is left with record number 0, which means no wrestler.
  for (const Case& c : {Case{"WDPOP7", Screen::welcomeBack, 1}, Case{"GOUYQ5", Screen::welcomeBack, 2},
                        Case{"wdpop7", Screen::createWrestler, 0}}) {
    SCOPED_TRACE(c.user);
    SessionOptions o;
    o.userName = c.user;
    // A new Game for each case has a directory of its own, so each one starts without a roster and
    // seeds it again.
    Game g(o);
    EXPECT_EQ(g.open(), c.next);
    EXPECT_EQ(g.game.roster.playerRecordNo, c.record);
  }
}

TEST(GameStart, ShowsTheTitleBlockAboveTheOpeningScreenForAnAnsiCaller) {
  Game g;
  g.open();
  const std::string sent = g.ts.line.sent();
  EXPECT_NE(sent.find(at(1, 1) + colour("[1;30;") + "\xFE" + "\x1b[0m" + at(1, 2) + colour("[0;36;") +
                      "Detecting Graphics..\x1b[0m\r\n"),
            std::string::npos)
      << visible(sent.substr(0, 200));
  // The opening screen goes out whole, its lines joined, followed by a NUL.
  std::string block = screenFile("open.ans");
  std::erase(block, '\r');
  std::erase(block, '\n');
  // The NUL is added as a char; a "\0" literal would count as an empty string and the check would
  // lose it.
  EXPECT_NE(sent.find(block + '\0'), std::string::npos);

  VtermScreen screen;
  // Feeds the terminal only the output before the pause prompt, so the rows below hold the opening
  // screen and nothing that was sent later.
  screen.feed(sent.substr(0, sent.find(kPause)));
  EXPECT_EQ(screen.row(1), std::string(77, '-'));
  // Foreground numbers are the ANSI colour plus 8 when bold: 1;30 gives 0 + 8 = 8, and the title's
  // 1;35 gives 5 + 8 = 13.
  EXPECT_EQ(screen.foreground(1, 1), 8);
  EXPECT_EQ(screen.row(2).rfind(" Quillhaven's Grapplon Version 2.0", 0), 0u) << screen.row(2);
  EXPECT_EQ(screen.foreground(2, 2), 13);
  EXPECT_EQ(screen.foreground(3, 2), 13);
  EXPECT_EQ(screen.row(4), std::string(77, '-'));
  EXPECT_EQ(screen.row(5).rfind(" \u2554\u2550", 0), 0u) << screen.row(5);  // the frame of open.ans
  EXPECT_EQ(screen.row(22).rfind(" \u255A\u2550", 0), 0u) << screen.row(22);
}

TEST(GameStart, SendsThePlainOpeningScreenLineByLineWithoutAnsi) {
  SessionOptions o;
  o.ansi = false;
  Game g(o);
  g.open();
  const std::string sent = g.ts.line.sent();
  // Both searches give the first match, so equal positions mean that no escape went out ahead of
  // the query.
  EXPECT_EQ(sent.find('\x1b'), sent.find("\x1b[6n")) << "only the ANSI query carries an escape";
  EXPECT_NE(sent.find(std::string(77, '-') + "\r\n Quillhaven's Grapplon Version 2.0"), std::string::npos);
  std::string lines;
  for (const std::string& l :
       std::vector<std::string>{"      ####   #####    ####   #####   #####   #       ####   #    #",
                                "                  ~ The Multi-Node Wrestling Door ~"}) {
    // Each plain line ends in a NUL and then CR LF. The NUL is built as a one-character string
    // because a literal would stop at it.
    EXPECT_NE(sent.find(l + std::string(1, '\0') + "\r\n"), std::string::npos) << l;
  }
}

TEST(GameStart, StartUpSetsTheDoorValuesAndRunsTheDoorStartUp) {
  SessionOptions o;
  o.local = true;
  Game g(o);
  g.ts.ctx.switches = door::parseCommandLine("LOCAL", g.ts.env);
  // A local session is played at the console, so the ENTER for the opening screen goes there and
  // not to the line.
  g.ts.console.pushKeys("\r");
  EXPECT_EQ(game::startUp(g.game), Screen::createWrestler);  // the local sysop owns no wrestler
  EXPECT_EQ(g.ts.ctx.session.DoorTitle, "Quillhaven's Grapplon ");
  EXPECT_EQ(g.ts.ctx.session.DoorVersion, "2.0.0");
  EXPECT_EQ(g.ts.ctx.keyboardTimeout, 15000);
  EXPECT_EQ(g.ts.ctx.session.UserName, "SysOp");
  EXPECT_TRUE(g.game.roster.shareAvailable);
  EXPECT_EQ(g.ts.dir.read("player.dat").size(), 360u);
}

// Started by a BBS: the door start-up reads the configuration and DOOR.SYS and opens the
// caller's line; the caller's terminal then answers the ANSI query, which turns colour on
// although the drop file asked for none.
TEST(GameStart, ABbsCallerWhoseTerminalAnswersTheQueryGetsColour) {
  Game g;
  DoorSysFields fields;
  fields.graphics = "NG";
  g.ts.dir.write("DOOR.SYS", doorSysText(fields));
  g.ts.dir.write("door.cfg", doorConfig((g.ts.dir / "DOOR.SYS").string()));
  auto& ctx = g.ts.ctx;
  FakeTransport* line = nullptr;
  // The start-up opens the line itself, so the replies have to be scripted inside this factory,
  // before the door sends its first byte. Ownership goes to whoever called the factory; the test
  // keeps only a plain pointer to read the output.
  ctx.makeLine = [&](const platform::LineRequest&) {
    auto made = std::make_unique<FakeTransport>(g.ts.clock);
    line = made.get();
    made->answer("\x1b[6n", "\x1b[2;1R");
    made->answer(kPause, "\r");
    return made;
  };
  ctx.switches = door::parseCommandLine((g.ts.dir / "door.cfg").string(), g.ts.env);

  EXPECT_EQ(game::startUp(g.game), Screen::createWrestler);
  // Stops here if the factory was never called, since the checks below go through the pointer.
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(ctx.session.UserName, "Joe Caller");
  EXPECT_TRUE(ctx.session.AnsiOn);
  EXPECT_TRUE(ctx.session.ColorWanted);
  EXPECT_NE(line->sent().find(colour("[1;35;") + " Quillhaven's Grapplon Version 2.0"), std::string::npos)
      << visible(line->sent().substr(0, 400));
  EXPECT_EQ(g.ts.dir.read("player.dat").size(), 360u);
}

// A caller who already owns record 3, "Mad Max", and has passed the opening screens. Each test
// then runs single screens from that state and sees only the output of its own steps.
class ReturningCaller : public ::testing::Test {
 protected:
  Game g;
  void SetUp() override {
    // The roster has to be on disk before open(), which would otherwise seed a new one without
    // this caller and lead to creation instead of the greeting.
    writeRawRoster(g.ts.dir / "player.dat", seededPlus("Joe Caller", "Mad Max"));
    ASSERT_EQ(g.open(), Screen::welcomeBack);
    g.ts.line.take();
  }
};

TEST_F(ReturningCaller, IsGreetedByTheBbsNameThenAskedAboutTheScoreboard) {
  EXPECT_EQ(g.game.roster.playerRecordNo, 3);
  // Scripted before the call, because the greeting screen waits at its pause before it names the
  // next screen.
  g.ts.line.answer(kPause, "\r");
  EXPECT_EQ(game::runScreen(g.game, Screen::welcomeBack), Screen::offerScoreboard);
  const std::string sent = g.ts.line.take();
  EXPECT_NE(sent.find(colour("[1;33;") + " Welcome Back Joe Caller !\x1b[0m\r\n"), std::string::npos)
      << visible(sent);
  EXPECT_NE(sent.find(colour("[1;35;") + "       C'mon Boy... Get Pumped UP!!"), std::string::npos);
  EXPECT_NE(sent.find(colour("[1;31;") + "           Now Go in There and Kick Some Major Butt!!"),
            std::string::npos);
}

TEST_F(ReturningCaller, OnlyYesShowsTheScoreboard) {
  struct Case {
    std::string key;  // "" lets the question time out
    Screen next;
  };
  for (const Case& c :
       {Case{"y", Screen::showScoreboard}, Case{"Y", Screen::showScoreboard}, Case{"n", Screen::mainMenu},
        Case{"\r", Screen::mainMenu}, Case{"x", Screen::mainMenu}, Case{"", Screen::mainMenu}}) {
    SCOPED_TRACE(c.key);
    // With no reply scripted, the question runs into its time limit on the virtual clock, and
    // silence counts as a no.
    if (!c.key.empty()) g.ts.line.answer(kScoreQuestion, c.key);
    EXPECT_EQ(game::runScreen(g.game, Screen::offerScoreboard), c.next);
    g.ts.line.take();
  }
}

TEST_F(ReturningCaller, TheAnswerIsEchoedBehindTheQuestion) {
  g.ts.line.answer(kScoreQuestion, "n");
  game::runScreen(g.game, Screen::offerScoreboard);
  VtermScreen screen;
  screen.feed(g.ts.line.sent());
  // The question is on row 1 because SetUp has already taken the opening output. It begins with a
  // blank, so its colour is read at column 2: bold yellow, 3 + 8 = 11.
  EXPECT_EQ(screen.row(1), " Do you want to see the Current Win / Loss Scoreboard (Y/N): n");
  EXPECT_EQ(screen.foreground(1, 2), 11);
}

TEST_F(ReturningCaller, TheScoreboardLeadsToTheMainMenu) {
  g.ts.line.answer(kPause, "\r");
  // The same prompt gets two replies, so that a second pause on the way to the menu is answered as
  // well.
  g.ts.line.answer(kPause, "\r");
  EXPECT_EQ(game::runScreen(g.game, Screen::showScoreboard), Screen::mainMenu);
  EXPECT_NE(g.ts.line.sent().find("Mad Max"), std::string::npos);
  // One entry of 56 bytes for each of the three wrestlers, plus 2 bytes: 170 in all.
  EXPECT_EQ(g.ts.dir.read("scores.fmt").size(), 3u * 56 + 2);
}

TEST_F(ReturningCaller, TheMainMenuShowsItsThreeChoices) {
  g.ts.line.answer(kMenuLast, "2");
  game::runScreen(g.game, Screen::mainMenu);
  // The menu screen leaves the ring name of the caller's record in the context.
  EXPECT_EQ(g.game.callerRingName, "Mad Max");
  VtermScreen screen;
  screen.feed(g.ts.line.sent());
  EXPECT_EQ(screen.row(1), "                                  MAIN MENU");
  // The heading is centred behind 34 blanks, so its first letter stands in column 35.
  EXPECT_EQ(screen.foreground(1, 35), 10);
  EXPECT_EQ(screen.row(2), "");
  EXPECT_EQ(screen.row(3), " [1] Instructions");
  EXPECT_EQ(screen.row(4), " [2] Wrestle!");
  EXPECT_EQ(screen.row(5), " [3] Quit to BBS");
  EXPECT_EQ(screen.row(6), "2");  // the key is echoed where the cursor stands
  // The brackets in columns 2 and 4 are yellow (11) and the digit between them is red (12).
  EXPECT_EQ(screen.foreground(3, 2), 11);
  EXPECT_EQ(screen.foreground(3, 3), 12);
  EXPECT_EQ(screen.foreground(3, 4), 11);
}

TEST_F(ReturningCaller, EveryKeyButOneAndThreeGoesToTheOpponentList) {
  struct Case {
    std::string key;
    Screen next;
  };
  // The opponent list is the default choice: "2" is treated like a stray key, and only "1" and "3"
  // lead elsewhere.
  for (const Case& c : {Case{"2", Screen::chooseOpponent}, Case{"9", Screen::chooseOpponent},
                        Case{"x", Screen::chooseOpponent}, Case{"\r", Screen::chooseOpponent},
                        Case{"1", Screen::showInstructions}, Case{"3", Screen::quitToBbs}}) {
    SCOPED_TRACE(c.key);
    g.ts.line.answer(kMenuLast, c.key);
    EXPECT_EQ(game::runScreen(g.game, Screen::mainMenu), c.next);
    g.ts.line.take();
  }
}

TEST_F(ReturningCaller, AMenuLeftUnansweredForThreeMinutesGoesToTheOpponentList) {
  const double before = g.ts.clock.steady();
  EXPECT_EQ(game::runScreen(g.game, Screen::mainMenu), Screen::chooseOpponent);
  // The clock is virtual, so the three minutes pass at once. The upper bound leaves less than two
  // seconds for anything else that moves it.
  EXPECT_GE(g.ts.clock.steady() - before, 180.0);
  EXPECT_LT(g.ts.clock.steady() - before, 182.0);
}

// The editor renumbers the records behind a deleted wrestler. While a caller is on line,
// even between screens, a delete must wait: the caller's record number would otherwise
// name another wrestler, who would then fight and be scored in the caller's place.
TEST(GameStart, TheEditorCannotRenumberTheRosterWhileACallerIsOnLine) {
  Game g;
  const std::filesystem::path roster = g.ts.dir / "player.dat";
  writeRawRoster(roster, seededPlus("Joe Caller", "Mad Max"));
  {
    // A visit of its own, which ends at the close of this block.
    game::GameContext visit(g.ts.ctx, g.rng);
    // Scripted by hand, because Game::open() would run the opening screens on g.game and not on
    // this visit.
    g.ts.line.answer("\x1b[6n", "\x1b[5;1R");
    g.ts.line.answer(kPause, "\r");
    ASSERT_EQ(game::openingScreens(visit), Screen::welcomeBack);
    g.ts.line.answer(kMenuLast, "2");
    ASSERT_EQ(game::runScreen(visit, Screen::mainMenu), Screen::chooseOpponent);
    const std::string before = g.ts.dir.read("player.dat");

    // Deleting record 1 would move Mad Max from record 3 to 2 while the visit still holds the
    // number 3. The refusal has to leave the file unchanged, byte for byte.
    EXPECT_FALSE(roster::compactRoster(roster, "WDPOP7")) << "the caller at the main menu holds the roster";
    EXPECT_EQ(g.ts.dir.read("player.dat"), before);
    g.ts.line.answer(kMenuLast, "2");
    game::runScreen(visit, Screen::mainMenu);
    EXPECT_EQ(visit.callerRingName, "Mad Max");
  }
  EXPECT_TRUE(roster::compactRoster(roster, "WDPOP7")) << "once the visit is over the delete goes ahead";
  // Two of the three records are left.
  EXPECT_EQ(g.ts.dir.read("player.dat").size(), 2u * 180);
}

TEST_F(ReturningCaller, TheInstructionsGoOutAsTheAnsiFileThenBackToTheMenu) {
  g.ts.line.answer(kPause, "\r");
  EXPECT_EQ(game::runScreen(g.game, Screen::showInstructions), Screen::mainMenu);
  std::string block = screenFile("instruct.ans");
  std::erase(block, '\r');
  std::erase(block, '\n');
  EXPECT_NE(g.ts.line.sent().find(block + '\0'), std::string::npos);
}

TEST(GameInstructions, APlainCallerGetsThePlainFileLineByLine) {
  SessionOptions o;
  o.ansi = false;
  Game g(o);
  g.ts.line.answer(kPause, "\r");
  // The screen is run directly, without the opening screens before it, so one reply for one pause
  // is enough.
  EXPECT_EQ(game::runScreen(g.game, Screen::showInstructions), Screen::mainMenu);
  const std::string sent = g.ts.line.sent();
  EXPECT_NE(sent.find("                          HOW TO PLAY GRAPPLON" + std::string(1, '\0') + "\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find(" [10] Leg Lock            100%      1"), std::string::npos);
  EXPECT_EQ(count(sent, kPause), 1u) << "the plain instructions fit one page";
}

TEST_F(ReturningCaller, QuittingSaysGoodbyeInPlainText) {
  // The test only names the path and writes no drop file, so the check at the end looks for what
  // quitting leaves there.
  g.ts.ctx.session.DropFilePath = (g.ts.dir / "DOOR.SYS").string();
  EXPECT_THROW(game::runScreen(g.game, Screen::quitToBbs), platform::SessionEnd);
  EXPECT_FALSE(g.ts.ctx.session.AnsiOn);
  const std::string sent = g.ts.line.sent();
  const size_t clear = sent.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  // The farewell is plain text; only the terminal's whole-screen scrolling is given back
  // after it.
  const std::string giveBack = "\x1b" "7\x1b[r\x1b" "8";
  // The clear sequence is 4 bytes long. Without this check, a short output would make the unsigned
  // subtraction below wrap around.
  ASSERT_GE(sent.size(), clear + 4 + giveBack.size());
  EXPECT_EQ(visible(sent.substr(sent.size() - giveBack.size())), visible(giveBack));
  const std::string farewell = sent.substr(clear + 4, sent.size() - giveBack.size() - clear - 4);
  EXPECT_NE(farewell.find("Thank you for using Quillhaven's Grapplon "), std::string::npos)
      << visible(farewell);
  EXPECT_EQ(farewell.find('\x1b'), std::string::npos) << visible(farewell);
  EXPECT_TRUE(std::filesystem::exists(g.ts.dir / "DOOR.SYS")) << "the drop file goes back to the BBS";
}

}  // namespace
}  // namespace grapplon::testing
