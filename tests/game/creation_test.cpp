// Wrestler creation as a caller goes through it: scripted answers on the fake line, the
// record on player.dat compared byte for byte with one built by hand.
#include "game/creation.h"

#include "door/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/bytes.h"
#include "support/roster_bytes.h"
#include "support/test_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

constexpr const char* kNameQuestion = "call Yourself? ";
constexpr const char* kAlignmentQuestion = "alignment you wish to have: ";
constexpr const char* kCrowdQuestion = "say to the crowd :";
constexpr const char* kOpponentQuestion = "say to your opponent :";
constexpr const char* kObjectTable = "Probability of Hit";
constexpr const char* kFirstMove = "Enter 1st Move You Want To Make : ";
constexpr const char* kObjectTurn = "Object :";
constexpr const char* kRestTurn = "ring and rest :";
constexpr const char* kClear = "\x1b[2J";

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

struct Answers {
  std::string name = "Ravager";
  std::string alignment = "2";
  std::string crowd = "Hello Ringside";
  std::string opponent = "You are going down";
  std::vector<std::string> objects = {"3"};
  std::vector<std::string> moves = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  std::vector<std::string> objectTurns = {"50"};
  std::vector<std::string> restTurns = {"30"};
};

// The answers, each typed when its question shows; an empty name is typed by the test.
void script(TestSession& ts, const Answers& a) {
  if (!a.name.empty()) ts.line.answer(kNameQuestion, a.name + "\r");
  if (!a.alignment.empty()) ts.line.answer(kAlignmentQuestion, a.alignment + "\r");
  ts.line.answer(kCrowdQuestion, a.crowd + "\r");
  ts.line.answer(kOpponentQuestion, a.opponent + "\r");
  for (const auto& o : a.objects) ts.line.answer(kObjectTable, o);
  // Every round of the script is typed at its first question.
  std::string round;
  for (const auto& m : a.moves) {
    round += m + "\r";
    if (m == "|") {
      round.resize(round.size() - 2);
      ts.line.answer(kFirstMove, round);
      round.clear();
    }
  }
  if (!round.empty()) ts.line.answer(kFirstMove, round);
  for (const auto& t : a.objectTurns) ts.line.answer(kObjectTurn, t + "\r");
  for (const auto& t : a.restTurns) ts.line.answer(kRestTurn, t + "\r");
}

struct Created {
  std::string sent;    // everything the caller received
  std::string roster;  // player.dat afterwards
  game::RosterState state;
};

// One creation on a fresh session; `before` may lay down a roster first. An empty
// alignment answer lets that question time out.
Created createWith(const Answers& a, const std::vector<RawRecord>& before = {}) {
  TestSession ts;
  if (!before.empty()) writeRawRoster(ts.dir / "player.dat", before);
  script(ts, a);
  Created c;
  try {
    game::createWrestler(ts.ctx, c.state);
  } catch (const platform::SessionEnd&) {
    // A question asked again and again until the session timed out: show its end.
    const std::string& sent = ts.line.sent();
    ADD_FAILURE() << "the session ended; last bytes sent: "
                  << visible(sent.substr(sent.size() - std::min<size_t>(sent.size(), 1500)));
    throw;
  }
  c.sent = ts.line.sent();
  c.roster = ts.dir.read("player.dat");
  return c;
}

TEST(Creation, StoresTheAnswersAsTheCallersNewRecord) {
  Answers a;
  a.moves = {"2.5", "3.5", "10.4", "7", " 9", "1", "6abc", "8", "5", "10"};
  Created c = createWith(a);

  RawRecord want;
  want.owner = "Joe Caller";
  want.name = "Ravager";
  want.alignment = 2;
  want.object = 3;
  want.crowd = "Hello Ringside";
  want.opponent = "You are going down";
  want.moves = {2, 4, 10, 7, 9, 1, 6, 8, 5, 10};
  want.objectTurn = 50;
  want.restTurn = 30;
  EXPECT_SENT(c.roster, rawRecordBytes(want));
  EXPECT_EQ(c.state.currentRecordNo, 1);
  EXPECT_EQ(c.state.playerRecordNo, 1);
  EXPECT_EQ(c.state.current.wrestlerName.substr(0, 7), "Ravager");
}

TEST(Creation, CutsTheNameToFiftyAndThePhrasesToThirty) {
  Answers a;
  a.name = std::string(30, 'N') + std::string(30, 'X');
  a.crowd = std::string(30, 'c') + "0123456789";
  a.opponent = std::string(29, 'o') + "0123456789A";
  Created c = createWith(a);
  ASSERT_EQ(c.roster.size(), 180u);
  EXPECT_EQ(c.roster.substr(30, 50), std::string(30, 'N') + std::string(20, 'X'));
  EXPECT_EQ(c.roster.substr(96, 30), std::string(30, 'c'));
  EXPECT_EQ(c.roster.substr(126, 30), std::string(29, 'o') + "0");
}

// What a hostile or broken terminal sends before the name: a sequence longer than any
// key is dropped whole, to its final byte, and one left unfinished is given up after a
// moment of quiet, so the name is what was typed after it, first letter included.
TEST(Creation, TheNameIsWhatFollowsAnOverlongOrUnfinishedEscapeSequence) {
  std::string fiveThousand = "\x1b[";
  for (int i = 0; i < 5000; ++i) fiveThousand += "1;";
  struct Case {
    const char* what;
    std::string before;
    double quiet;  // seconds before "Zed" follows
  } cases[] = {
      {"five thousand parameters", fiveThousand + "m", 0},
      {"seventeen parameter bytes", "\x1b[" + std::string(17, '1') + "A", 0},
      {"CSI, then quiet", "\x1b[", 2},
      {"SS3, then quiet", "\x1bO", 2},
      {"a parameter begun, then quiet", "\x1b[1;", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession ts;
    ts.line.type(c.before);
    ts.line.typeAfter(c.quiet, "Zed\r");
    Answers a;
    a.name.clear();
    script(ts, a);
    game::RosterState state;
    game::createWrestler(ts.ctx, state);
    EXPECT_EQ(ts.dir.read("player.dat").substr(30, 4), "Zed ");
  }
}

// ENTER alone or only blanks would make a wrestler with no name, a blank line in every
// list; the question comes again until there is one.
TEST(Creation, AsksForTheNameAgainUntilItHoldsMoreThanBlanks) {
  TestSession ts;
  ts.line.answer(kNameQuestion, "\r");
  ts.line.answer(kNameQuestion, "   \r");
  script(ts, Answers{});
  game::RosterState state;
  game::createWrestler(ts.ctx, state);
  EXPECT_EQ(count(ts.line.sent(), kNameQuestion), 3u);
  EXPECT_EQ(ts.dir.read("player.dat").substr(30, 8), "Ravager ");
}

TEST(Creation, AppendsBehindTheLastRecordOfTheRoster) {
  std::vector<RawRecord> seven;
  for (int i = 1; i <= 7; ++i)
    seven.push_back(rawWrestler("Owner " + std::to_string(i), "Wrestler " + std::to_string(i)));
  std::string before;
  for (const auto& r : seven) before += rawRecordBytes(r);

  Created c = createWith(Answers{}, seven);
  ASSERT_EQ(c.roster.size(), 8u * 180);
  EXPECT_EQ(c.roster.substr(0, 7 * 180), before);
  EXPECT_EQ(c.roster.substr(7 * 180, 30), "Joe Caller" + std::string(20, ' '));
  EXPECT_EQ(c.state.playerRecordNo, 8);
  EXPECT_EQ(c.state.currentRecordNo, 8);
}

// The same caller on two nodes at once, both taken into creation because neither found
// a wrestler at start-up: the node that finishes second appends nothing, is told, and
// goes on with the wrestler the first one made.
TEST(Creation, ASecondNodeCreatingForTheSameCallerGoesOnWithTheWrestlerAlreadyMade) {
  TestSession first;
  writeRawRoster(first.dir / "player.dat", {rawWrestler("Ann", "Annie"), rawWrestler("Bob", "Bobby")});
  Answers mine;
  mine.name = "Rav^ag^er";  // shown as typed, never read as colours
  script(first, mine);
  game::RosterState made;
  game::createWrestler(first.ctx, made);
  EXPECT_EQ(made.playerRecordNo, 3);

  TestSession second;
  second.ctx.gameDir = first.dir.path();
  Answers other;
  other.name = "Second Thoughts";
  script(second, other);
  second.line.answer("to Continue", "\r");
  game::RosterState st;
  game::createWrestler(second.ctx, st);
  const std::string roster = first.dir.read("player.dat");
  ASSERT_EQ(roster.size(), 3u * 180) << "no second wrestler for the same caller";
  EXPECT_EQ(roster.substr(2 * 180 + 30, 9), "Rav^ag^er");
  EXPECT_EQ(st.playerRecordNo, 3);
  EXPECT_EQ(st.currentRecordNo, 3);
  EXPECT_EQ(st.current.wrestlerName.substr(0, 10), "Rav^ag^er ");

  VtermScreen screen;
  const std::string& sent = second.line.sent();
  screen.feed(sent.substr(0, sent.find("to Continue")));
  EXPECT_EQ(screen.row(1), " You already have a wrestler, made on another node just now:");
  EXPECT_EQ(screen.row(2), " Rav^ag^er");
}

int16_t storedInt16(const std::string& record, size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(record[offset]) |
                              (static_cast<uint8_t>(record[offset + 1]) << 8));
}

// The alignment has no range test: whatever number is read is stored, the time-out's -1
// included. Only a number too large for its 16-bit field is asked for again.
TEST(Creation, StoresAnyAlignmentAsRead) {
  struct Case {
    std::string answer;
    int16_t stored;
    size_t asked;
  };
  for (const Case& k : {Case{"5", 5, 1}, Case{"", -1, 1}, Case{"1.5", 2, 1}, Case{"Evil", 0, 1},
                        Case{"-7", -7, 1}, Case{"99999\r2", 2, 2}}) {
    SCOPED_TRACE(k.answer);
    Answers a;
    a.alignment = k.answer;
    Created c = createWith(a);
    EXPECT_EQ(storedInt16(c.roster, 92), k.stored);
    EXPECT_EQ(count(c.sent, kAlignmentQuestion), k.asked);
  }
}

TEST(Creation, ShowsTheObjectTableAgainBelowUntilTheAnswerIsOneToSix) {
  Answers a;
  a.objects = {"7", "0", "3"};
  Created c = createWith(a);

  const size_t first = c.sent.find(kObjectTable);
  const size_t script = c.sent.find("Next you will begin");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(script, std::string::npos);
  const std::string objectPart = c.sent.substr(first, script - first);
  EXPECT_EQ(count(objectPart, kObjectTable), 3u);
  EXPECT_EQ(count(objectPart, "Chain                  60%                        5"), 3u);
  // Asked again below the old table: the one clear comes after the good answer.
  EXPECT_EQ(count(objectPart, kClear), 1u);
  EXPECT_GT(objectPart.find(kClear), objectPart.rfind(kObjectTable));
  EXPECT_EQ(c.roster[94], 3);
}

// The table asked again scrolls up the screen. A terminal taller than 24 rows (SyncTERM
// without its status line, 80x25 telnet clients, an 80x50 window) shows the caller the
// same rows as a 24-row one, because the door keeps scrolling to rows 1-24.
TEST(Creation, TheObjectTableAskedAgainLooksTheSameOn24And25And50Rows) {
  TestSession ts({.ansi = false});
  ts.line.answer("\x1b[6n", "\x1b[25;80R");
  door::detectAnsi(ts.ctx);
  ASSERT_TRUE(ts.ctx.session.AnsiOn);
  Answers a;
  a.objects = {"7", "7", "3"};
  script(ts, a);
  game::RosterState state;
  game::createWrestler(ts.ctx, state);
  const std::string sent = ts.line.sent();
  // Up to the third table's question.
  const std::string chain = "Chain                  60%                        5";
  size_t at = 0;
  for (int i = 0; i < 3; ++i) at = sent.find(chain, at) + 1;
  ASSERT_NE(at, 0u);
  const std::string shown = sent.substr(0, sent.find("\x1b[0m", at) + 4);

  auto rowsOn = [&](int height) {
    VtermScreen screen(height, 80);
    screen.feed(shown);
    std::vector<std::string> rows;
    for (int r = 1; r <= height; ++r) rows.push_back(screen.row(r));
    return rows;
  };
  const std::vector<std::string> on24 = rowsOn(24);
  // The table asked for the third time stands whole at the bottom, "[5] Club" with it.
  EXPECT_EQ(on24[21], " [5] Club                   70%                        4");
  EXPECT_EQ(on24[22], " [6] " + chain);
  for (int height : {25, 50}) {
    const std::vector<std::string> taller = rowsOn(height);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(taller[static_cast<size_t>(r)], on24[static_cast<size_t>(r)]) << height << " rows, row " << r + 1;
    for (int r = 24; r < height; ++r) EXPECT_EQ(taller[static_cast<size_t>(r)], "") << height << " rows, row " << r + 1;
  }
}

// The two tables the caller chooses from, each row as a plain-text caller receives it:
// name, chance to connect and damage in their columns.
TEST(Creation, ListsTheObjectsAndMovesWithTheirChancesAndDamage) {
  TestSession ts({.ansi = false});
  script(ts, Answers{});
  game::RosterState state;
  game::createWrestler(ts.ctx, state);
  const std::string& sent = ts.line.sent();
  const char* rows[] = {
      " [1] Brass Knuckle          90%                        2\r\n",
      " [2] Powder                 80%                        3\r\n",
      " [3] Chair                  20%                        9\r\n",
      " [4] Acid                   10%                       10\r\n",
      " [5] Club                   70%                        4\r\n",
      " [6] Chain                  60%                        5\r\n",
      " [1] Tasmanian Toe Hold       90%                            2\r\n",
      " [2] Jaw Jacker               80%                            3\r\n",
      " [3] Clothes Line             70%                            4\r\n",
      " [4] Drop Kick                60%                            5\r\n",
      " [5] Atomic Pile Driver       50%                            6\r\n",
      " [6] Jump off Top Rope        40%                            7\r\n",
      " [7] Camel                    30%                            8\r\n",
      " [8] Sleeper                  20%                            9\r\n",
      " [9] Full Nelson              10%                           10\r\n",
      " [10] Leg Lock               100%                            1\r\n",
  };
  size_t from = 0;
  for (const char* row : rows) {
    const size_t at = sent.find(row, from);
    ASSERT_NE(at, std::string::npos) << visible(row) << " after " << visible(sent.substr(from, 200));
    from = at;
  }
}

// One move answer out of 1-10 and the whole script is asked again from the first move.
TEST(Creation, AsksTheWholeScriptAgainWhenOneMoveIsRefused) {
  struct Case {
    std::string answer;
    bool refused;
    int16_t stored;
  };
  for (const Case& k : {Case{"2.5", false, 2}, Case{"3.5", false, 4}, Case{"10.4", false, 10},
                        Case{"0.9", true, 0}, Case{"11", true, 0}, Case{"10.6", true, 0},
                        Case{"abc", true, 0}, Case{"-1", true, 0}, Case{"1", false, 1}}) {
    SCOPED_TRACE(k.answer);
    Answers a;
    // The fifth move is the one tested; a refused round is followed by a good one.
    a.moves = {"1", "2", "3", "4", k.answer, "6", "7", "8", "9", "10"};
    if (k.refused)
      a.moves = {"1", "2", "3", "4", k.answer, "|", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"};
    Created c = createWith(a);
    EXPECT_EQ(count(c.sent, kFirstMove), k.refused ? 2u : 1u);
    EXPECT_EQ(count(c.sent, "Enter 5th Move"), k.refused ? 2u : 1u);
    EXPECT_EQ(count(c.sent, "Enter 6th Move"), 1u);
    if (k.refused) {
      // The screen is cleared and the script shown again before the first move.
      const size_t fifth = c.sent.find("Enter 5th Move");
      const size_t again = c.sent.find(kFirstMove, fifth);
      EXPECT_NE(c.sent.find(kClear, fifth), std::string::npos);
      EXPECT_LT(c.sent.find(kClear, fifth), again);
      EXPECT_LT(c.sent.find("Percent to Connect", fifth), again);
      EXPECT_EQ(storedInt16(c.roster, 156), 10);
      EXPECT_EQ(storedInt16(c.roster, 156 + 18), 1);
    } else {
      EXPECT_EQ(storedInt16(c.roster, 156 + 8), k.stored);
    }
  }
}

// The move questions stand on row 19 and are wiped there after each answer.
TEST(Creation, AsksEachMoveOnRowNineteen) {
  Created c = createWith(Answers{});
  EXPECT_NE(c.sent.find(at(19, 1) + colour("[1;31;") + "Enter 3rd Move You Want To Make : "),
            std::string::npos);
  EXPECT_NE(c.sent.find(at(19, 1) + colour("[1;31;") + "Enter 10th Move You Want To Make : "),
            std::string::npos);
}

// The trigger levels are asked until the answer lies in 1-80; letters read as 0.
TEST(Creation, AsksTheTriggerLevelsUntilTheyLieBetweenOneAndEighty) {
  Answers a;
  a.objectTurns = {"abc", "81", "0.4", "80.4"};
  a.restTurns = {"xyz", "", "1"};
  Created c = createWith(a);
  EXPECT_EQ(storedInt16(c.roster, 176), 80);
  EXPECT_EQ(storedInt16(c.roster, 178), 1);
  EXPECT_EQ(count(c.sent, "to use your Illegal"), 4u);
  EXPECT_EQ(count(c.sent, "to jump out of the"), 3u);
  // The object level's question starts on a clean screen each time, the rest level's
  // is asked again below the last one.
  const size_t objectStart = c.sent.find("to use your Illegal");
  const size_t restStart = c.sent.find("to jump out of the");
  EXPECT_EQ(count(c.sent.substr(objectStart, restStart - objectStart), kClear), 4u);
  EXPECT_EQ(count(c.sent.substr(restStart), kClear), 1u);  // the clear before the record is written
}

// A caller who hangs up during creation leaves no record behind.
TEST(Creation, LeavesNoRecordWhenTheLineDropsHalfWay) {
  TestSession ts;
  ts.line.answer(kNameQuestion, "Quitter\r");
  ts.line.hangUpWhenDrained();
  game::RosterState state;
  EXPECT_THROW(game::createWrestler(ts.ctx, state), platform::SessionEnd);
  EXPECT_EQ(ts.dir.read("player.dat"), "");
  EXPECT_EQ(state.playerRecordNo, 0);
}

}  // namespace
}  // namespace grapplon::testing
