// Whole matches played in process on virtual time: the bytes the caller receives, what
// the sysop's screen shows, and what stands on the roster afterwards.
#include <gtest/gtest.h>

#include <regex>

#include "door/time_watch.h"
#include "game/crowd.h"
#include "game/match_fixture.h"
#include "platform/errors.h"
#include "platform/locked_file.h"
#include "platform/text_screen.h"
#include "roster/player_file.h"
#include "support/bytes.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

using namespace match;

using game::Screen;

constexpr size_t kCrowdDraws = 375;  // 125 shouts, three draws each

// Plays from the opponent list to the caller's first prompt against record `opponent`,
// with the crowd draws the two alignments need.
void startMatch(MatchSession& m, int opponent, int reactions) {
  // Each reacting crowd takes 375 draws, so two of them need 750. Rolls that a test adds after
  // this call then reach the moves and not the crowd.
  m.rng.addRepeated(kCrowdDraws * static_cast<size_t>(reactions), 0.5);
  // The first ENTER ends the record number and the other three answer the pauses on the way to the
  // prompt. The check for waiting keys at the end matters because a spare ENTER would be read as
  // the caller's first move.
  m.s.line.type(std::to_string(opponent) + "\r\r\r\r");
  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on from
  // whatever screen was reached.
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  ASSERT_EQ(m.step(Screen::introduceWrestlers), Screen::drawMatchScreen);
  ASSERT_EQ(m.step(Screen::drawMatchScreen), Screen::callerTurn);
  ASSERT_FALSE(m.s.line.waiting());
}

// The columns from which `row` was cleared, in the order the caller received them.
std::vector<int> clearedColumns(const std::string& sent, int row) {
  // The pattern wants a move to the row, any number of colour sequences and then the erase to the
  // end of the line, with no text between them. The inner group skips the colours without
  // capturing them, so group 1 is the column.
  std::regex clear("\x1b\\[" + std::to_string(row) + ";([0-9]+)f(?:\x1b\\[[0-9;]*m)*\x1b\\[0K");
  std::vector<int> cols;
  for (std::sregex_iterator it(sent.begin(), sent.end(), clear), end; it != end; ++it) {
    cols.push_back(std::stoi((*it)[1]));
  }
  return cols;
}

int blocksInRow(const platform::TextScreen& screen, int row) {
  int n = 0;
  // The comparison adds 1 for each cell that holds 219, the full block of CP437.
  for (int c = 1; c <= 80; ++c) n += screen.cell(row, c).ch == 219;
  return n;
}

// The counts are compared as four stored bytes. A number written back has a leading column for its
// sign, as in " 1  " and "-1  ", while an untouched zero stays "0   ". The zeros " 0  " and "0   "
// therefore tell a rewritten field from one left alone.
std::string withCounts(RawRecord w, const char* wins, const char* losses, const char* score) {
  w.wins = wins;
  w.losses = losses;
  w.score = score;
  return rawRecordBytes(w);
}

// Giving up takes the caller's strength from 80 straight to 0 and leads to pinCount, which names
// The Bullet as the winner and writes both records.
TEST(MatchSession, ForfeitAtFullStrengthPinsTheCallerCountsToThreeAndRecordsTheLoss) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  m.s.line.type("13\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::pinCount);
  EXPECT_EQ(m.g.match.callerStrength, 0);
  EXPECT_EQ(m.rng.left(), 0u);  // a forfeit rolls nothing

  // Drops the copies made up to the forfeit, so that the search below sees the count alone.
  m.shots.clear();
  const double before = m.s.clock.delayedSeconds();
  m.s.line.type("\r\r");
  ASSERT_EQ(m.step(Screen::pinCount), Screen::offerScoreboard);
  // Six seconds are 3 after the one, 2 after the two and 1 after the three.
  EXPECT_DOUBLE_EQ(m.s.clock.delayedSeconds() - before, 6.0);

  // What the sysop saw while the referee counted, cell for cell.
  const platform::TextScreen* count = nullptr;
  // The loop has no break: the digits appear one after another while row 1 stays, so the last
  // match is the copy that holds all three. The pointer refers into m.shots and holds as long as
  // no copy is added, hence no step runs before the cell checks are over.
  for (const auto& shot : m.shots) {
    if (rowText(shot, 1).find("shoulders Pinned!") != std::string::npos) count = &shot;
  }
  ASSERT_NE(count, nullptr);
  // The line has 52 characters, so 28 blanks fill the row to 80.
  EXPECT_EQ(rowText(*count, 1),
            cp437("Announcer :The Bullet has Joe Slam shoulders Pinned!") + std::string(28, ' '));
  // The label takes columns 1 to 11, so column 12 is the first letter of the winner's name and
  // shows the second colour.
  EXPECT_EQ(platform::attributeForeground(count->cell(1, 1).attr), 8);
  EXPECT_EQ(platform::attributeForeground(count->cell(1, 12).attr), 15);
  std::string commentator = "Commentator : The Refs Counting....!";
  commentator.resize(80, ' ');
  EXPECT_EQ(rowText(*count, 2), commentator);
  // Each digit takes six rows and starts further right than the one before, so the three form a
  // staircase on rows 3 to 20.
  const char* digits[18] = {
      " ██╗",
      "███║",
      "╚██║",
      " ██║",
      " ██║",
      " ╚═╝",
      "      ██████╗",
      "      ╚════██╗",
      "       █████╔╝",
      "      ██╔═══╝",
      "      ███████╗",
      "      ╚══════╝",
      "                  ██████╗",
      "                  ╚════██╗",
      "                   █████╔╝",
      "                   ╚═══██╗",
      "                  ██████╔╝",
      "                  ╚═════╝",
  };
  const int colours[3] = {10, 14, 12};
  for (int i = 0; i < 18; ++i) {
    const int row = 3 + i;
    SCOPED_TRACE(row);
    // The conversion has to come before the padding: a box character is three bytes in UTF-8 and
    // one in CP437, so padding the UTF-8 text to 80 bytes would give fewer than 80 columns.
    std::string expected = cp437(digits[i]);
    expected.resize(80, ' ');
    EXPECT_EQ(rowText(*count, row), expected);
    for (int c = 1; c <= 80; ++c) {
      if (count->cell(row, c).ch != ' ') {
        // Integer division picks the digit: i from 0 to 5 gives colour 10, 6 to 11 gives 14 and 12
        // to 17 gives 12. Blanks are skipped, as a foreground colour does not show on them.
        EXPECT_EQ(platform::attributeForeground(count->cell(row, c).attr), colours[i / 6]) << "column " << c;
      }
    }
  }
  EXPECT_EQ(m.s.screenText(1), "Announcer :The Bullet has WON the Match!");

  // By the end of the count the context may hold no roster file or a closed one, but not an open
  // one.
  EXPECT_FALSE(m.g.rosterFile.has_value() && m.g.rosterFile->isOpen());
  EXPECT_SENT(m.storedRecord(1), withCounts(theBullet(), " 1  ", "0   ", " 1  "));
  // The wrestler who took no part must keep its bytes exactly.
  EXPECT_SENT(m.storedRecord(2), rawRecordBytes(heartThrob()));
  EXPECT_SENT(m.storedRecord(3), withCounts(joeSlam(), "0   ", " 1  ", "-1  "));
}

// Guards against writing back a copy of the record taken when the match began. The Bullet gets a
// loss from the other node and then a win from this forfeit, so its score is 1 - 1 = 0; a stale
// copy would wipe out the other node's loss.
TEST(MatchSession, ResultIsAddedToWhatAnotherNodeRecordedDuringTheMatch) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  {
    // Another node finishes a match against The Bullet while ours is on.
    roster::PlayerFile other = roster::PlayerFile::open(m.s.dir / "player.dat");
    other.recordResult(1, roster::Outcome::loss);
  }
  // One answer for the move prompt, then two ENTERs for the pauses after the count and after the
  // winner's line.
  m.s.line.type("13\r\r\r");
  m.runUntil(Screen::callerTurn, Screen::offerScoreboard);
  EXPECT_SENT(m.storedRecord(1), withCounts(theBullet(), " 1  ", " 1  ", " 0  "));
  EXPECT_SENT(m.storedRecord(3), withCounts(joeSlam(), "0   ", " 1  ", "-1  "));
}

// One screen of the full match: what the caller types for it, where it leads, both
// strengths afterwards and how many times it reseeded.
struct Turn {
  // Holds all keys the screen needs, its pauses included; an empty text means that the screen must
  // finish without asking for anything.
  const char* typed;
  Screen next;
  int caller, opponent, reseeds;
};

// Plays 31 screens, the caller's and the opponent's turns in alternation, and compares the state
// after each one, so a wrong roll or damage shows at the screen where it happens.
TEST(MatchSession, FullMatchAgainstTheBulletIsWonAndRecordedOnBothRecords) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  // One roll for each move or weapon that can miss, in playing order. The first five are the
  // caller's Toe Hold, The Bullet's miss on 10, the Camel, the Chair and the Jaw Jacker. Leg Locks
  // and rests take none, so one roll too many or too few would shift the results that follow.
  m.rng.addRolls({1, 10, 1, 1, 1, 9, 1, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 1, 1, 9, 9, 1, 9, 1, 9, 1, 9, 1});
  // The strengths are totals, not changes. On the fourth screen the caller's 80 loses 9 to the
  // Chair and 3 to the Jaw Jacker, which leaves 68, with one reseed for each of the two rolls.
  const Turn turns[] = {
      {"1\r\r", Screen::opponentTurn, 80, 78, 0},   // Toe Hold: rolls without reseeding
      {"", Screen::callerTurn, 80, 78, 1},          // Bullet's Toe Hold misses on a 10
      {"7\r\r", Screen::opponentTurn, 80, 70, 1},   // Camel
      {"\r\r", Screen::callerTurn, 68, 70, 2},      // at 70: the Chair hits for 9, then a Jaw Jacker
      {"10\r\r", Screen::opponentTurn, 68, 69, 0},  // Leg Lock
      {"", Screen::callerTurn, 68, 69, 1},          // Clothes Line misses
      {"9\r\r", Screen::opponentTurn, 68, 59, 1},   // Full Nelson
      {"", Screen::callerTurn, 63, 59, 1},          // Drop Kick hits
      {"11\r\r", Screen::opponentTurn, 73, 59, 0},  // the caller rests
      {"", Screen::callerTurn, 73, 59, 1},
      {"12\r\r\r", Screen::opponentTurn, 73, 57, 1},  // Brass Knuckles connect
      {"", Screen::callerTurn, 73, 57, 1},
      {"8\r\r", Screen::opponentTurn, 73, 48, 1},
      {"", Screen::callerTurn, 73, 48, 1},
      {"8\r\r", Screen::opponentTurn, 73, 39, 1},
      {"", Screen::callerTurn, 73, 39, 1},
      {"9\r\r", Screen::opponentTurn, 73, 29, 1},
      {"", Screen::callerTurn, 73, 29, 1},
      {"2\r\r", Screen::opponentTurn, 73, 26, 1},
      {"", Screen::callerTurn, 72, 26, 0},  // 10th turn: Leg Lock
      {"3\r\r", Screen::opponentTurn, 72, 22, 1},
      {"\r", Screen::callerTurn, 70, 32, 1},       // 11th turn at 22: rest, then Toe Hold again
      {"5\r\r", Screen::opponentTurn, 70, 32, 1},  // Pile Driver misses
      {"", Screen::callerTurn, 70, 32, 1},
      {"9\r\r", Screen::opponentTurn, 70, 22, 1},
      {"", Screen::callerTurn, 70, 22, 1},
      {"9\r\r", Screen::opponentTurn, 70, 12, 1},
      {"", Screen::callerTurn, 70, 12, 1},
      {"9\r\r", Screen::opponentTurn, 70, 2, 1},
      {"", Screen::callerTurn, 70, 2, 1},
      {"6\r", Screen::pinCount, 70, -5, 1},  // the winning move: no pause
  };
  // Empties the output, so that the column lists after the loop hold what the turns sent and
  // nothing from the set-up.
  m.s.line.take();
  Screen screen = Screen::callerTurn;
  int opponentTurns = 0;
  for (size_t i = 0; i < std::size(turns); ++i) {
    const Turn& t = turns[i];
    SCOPED_TRACE(::testing::Message() << "screen " << i + 1);
    const size_t seeds = m.rng.seeds().size();
    // Marks where this screen's output begins. The text is cut out by position instead of being
    // taken, because the checks after the loop need the output of all turns together.
    const size_t sentBefore = m.s.line.sent().size();
    m.s.line.type(t.typed);
    // Keeps the screen being played, since the next line overwrites it and the checks below ask
    // whose turn it was.
    const Screen ran = screen;
    screen = m.step(screen);
    ASSERT_EQ(screen, t.next);
    EXPECT_EQ(m.g.match.callerStrength, t.caller);
    EXPECT_EQ(m.g.match.opponentStrength, t.opponent);
    EXPECT_EQ(m.rng.seeds().size() - seeds, static_cast<size_t>(t.reseeds));
    // A key left over would answer the next prompt and put the table out of step with the match.
    EXPECT_FALSE(m.s.line.waiting());
    const std::string sent = m.s.line.sent().substr(sentBefore);
    if (ran == Screen::opponentTurn) ++opponentTurns;
    if (ran == Screen::opponentTurn && opponentTurns == 2) {
      EXPECT_NE(sent.find("Announcer : Wait a minute.. what's that in The Bullet hand?"), std::string::npos);
      EXPECT_NE(sent.find("Commentator : Dorvo, it looks like a ...Chair"), std::string::npos);
      EXPECT_NE(sent.find("Announcer : Wow! What a blow!"), std::string::npos);
      EXPECT_EQ(m.s.screenText(1), "Announcer : The Bullet really jack his jaws!");
      EXPECT_EQ(m.s.screenText(2), "Commentator : Joe Slam is gonna need braces!");
    }
    if (ran == Screen::opponentTurn && opponentTurns == 11) {
      EXPECT_NE(sent.find("Announcer :The Bullet Makes it out of the ring!"), std::string::npos);
      EXPECT_EQ(m.s.screenText(1), "Announcer : The Bullet puts his Opponent in a Tasmanian Toe Hold!");
      EXPECT_EQ(m.s.screenText(2), "Commentator : Joe Slam Will have to get a new pair of shoes!");
      // The number stands in columns 52 to 54, which is index 51 onwards. It was drawn at the
      // start of this turn, before the rest raised 22 to 32.
      EXPECT_EQ(m.s.screenRow(19).substr(51, 3), " 22");  // the rest shows at the next turn
      EXPECT_TRUE(m.g.match.opponentRested);
    }
    if (i == 2) {
      EXPECT_EQ(m.s.screenRow(19).substr(51, 3), " 78");  // a hit shows at the opponent's turn
    }
    // The opponent's turn redraws the number in row 19 and the caller's turn the one in row 17.
    // Here 70 is current, while the caller's 80 lags behind the 68 already in the match state.
    if (i == 3) {
      EXPECT_EQ(m.s.screenRow(19).substr(51, 3), " 70");
      EXPECT_EQ(m.s.screenRow(17).substr(51, 3), " 80");  // and the caller's at the next prompt
    }
    if (i == 4) {
      EXPECT_EQ(m.s.screenRow(17).substr(51, 3), " 68");
    }
    // The bars are cut but not lengthened again. The furthest cut in row 18 was from column 58, so
    // 57 blocks remain although the caller stands at 70; in row 20 it was from column 2, which
    // leaves one.
    if (i == 29) {
      EXPECT_EQ(blocksInRow(m.s.console.screen(), 18), 57);
      EXPECT_EQ(blocksInRow(m.s.console.screen(), 20), 1);
    }
  }
  EXPECT_EQ(opponentTurns, 15);
  EXPECT_EQ(m.rng.left(), 0u);

  const std::string sent = m.s.line.sent();
  // A hit clears the bar from the strength left minus the damage once more: 80 hit for 2 leaves 78
  // and clears from 76, then 78 hit for 8 leaves 70 and clears from 62. The last Full Nelson gives
  // 2 - 10 and the winning jump -5 - 7, both outside the row, so neither adds a column.
  EXPECT_EQ(clearedColumns(sent, 20), (std::vector<int>{76, 62, 68, 49, 55, 39, 30, 19, 23, 18, 12, 2}));
  // The five hits on the caller follow the same sum: 71 - 9, 68 - 3, 63 - 5, 72 - 1 and 70 - 2.
  EXPECT_EQ(clearedColumns(sent, 18), (std::vector<int>{62, 65, 58, 71, 68}));

  m.s.line.type("\r\r");
  ASSERT_EQ(m.step(Screen::pinCount), Screen::offerScoreboard);
  EXPECT_EQ(m.s.screenText(1), "Announcer :Joe Slam has WON the Match!");
  EXPECT_SENT(m.storedRecord(1), withCounts(theBullet(), "0   ", " 1  ", "-1  "));
  EXPECT_SENT(m.storedRecord(3), withCounts(joeSlam(), " 1  ", "0   ", " 1  "));
  EXPECT_EQ(m.s.line.waitsWithOutputUnsent(), 0) << "every pause and question was on the caller's screen";
}

// Once the pin has fallen the match is decided: a caller who hangs up at any pause of
// the count, or at the winner's line, has the result on both records all the same, once.
TEST(MatchSession, AHangUpAtEveryPauseOfThePinCountKeepsTheResult) {
  struct Case {
    const char* pause;
    std::string sentBefore;  // what the door has sent when the pause begins
    double counted;          // seconds of the count gone by then
    bool enterAfterTheCount = false;
  };
  // The first three texts are the bottom edges of the digits in CP437. They have one, six and five
  // bars between the corners, so each text marks the end of just one digit. The seconds are the
  // sum of the pauses already over.
  for (const Case& c : {Case{"after the one", "\xC8\xCD\xBC", 0},
                        Case{"after the two", "\xC8" + std::string(6, '\xCD') + "\xBC", 3},
                        Case{"after the three", "\xC8" + std::string(5, '\xCD') + "\xBC", 5},
                        Case{"at the count's ENTER", "to Continue", 6},
                        Case{"at the winner's ENTER", "WON the Match!", 6, true}}) {
    SCOPED_TRACE(c.pause);
    MatchSession m;
    m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
    startMatch(m, 1, 2);
    m.s.line.type("13\r");
    ASSERT_EQ(m.step(Screen::callerTurn), Screen::pinCount);
    // Ties the loss of the line to the door's own handling before the count starts. The lambda
    // refers to m, which lives to the end of this pass of the loop.
    m.s.ctx.carrierWatchArmed = true;
    m.s.ctx.onCarrierLost = [&m] { door::carrierLost(m.s.ctx); };
    // Starts the sent text afresh, because the pauses before the match have sent their own prompts
    // to continue.
    m.s.line.take();
    // Answering when the prompt appears lets the count's own pause go by, so the hang-up falls at
    // the next one, under the winner's line.
    if (c.enterAfterTheCount) m.s.line.answer("to Continue", "\r");
    m.s.line.hangUpWhenSent(c.sentBefore);
    const double before = m.s.clock.steady();
    EXPECT_THROW(m.step(Screen::pinCount), platform::SessionEnd);
    EXPECT_DOUBLE_EQ(m.s.clock.steady() - before, c.counted) << "the session ended at that pause";
    // Even the first case, with no second counted, finds the result on both records, so it has to
    // be written before the first digit's pause. One win and one loss, not two, show that ending
    // the session does not add it again.
    EXPECT_SENT(m.storedRecord(1), withCounts(theBullet(), " 1  ", "0   ", " 1  "));
    EXPECT_SENT(m.storedRecord(2), rawRecordBytes(heartThrob()));
    EXPECT_SENT(m.storedRecord(3), withCounts(joeSlam(), "0   ", " 1  ", "-1  "));
  }
}

// A match cut off before the pin is no match: nothing is recorded for either wrestler.
TEST(MatchSession, AHangUpBeforeThePinRecordsNothing) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  // The whole file is kept for comparison, so a change to any record or to the length would show.
  const std::string roster = m.s.dir.read("player.dat");
  // No key is waiting, so the move prompt itself meets the lost line and ends the session by an
  // exception.
  m.s.line.hangUp();
  EXPECT_THROW(m.step(Screen::callerTurn), platform::SessionEnd);
  EXPECT_EQ(m.s.dir.read("player.dat"), roster);
}

// Covers a second rest, a second use of the weapon, answers that are not menu numbers and a prompt
// that times out. In all of them the same screen comes back, and strengths, flags and script step
// stay as they were.
TEST(MatchSession, RefusedActionsAndAnswersNotInTheMenuGiveTheOpponentNoTurn) {
  struct Case {
    const char* typed;  // nullptr: the caller types nothing and the prompt times out
    bool rested, objectUsed;
    const char* row1;
    const char* row2;
  };
  // The answer is compared as text: 07, and 7 with a blank before or after it, are refused
  // although they would read as the number 7. Two empty rows here mean that the commentary area
  // ends up blank, without even the labels that the match screen puts there.
  const Case cases[] = {
      {"11\r", true, false, "Announcer :Joe Slam Tries to get out of the ring",
       "Commentator : He was lucky to get to rest ONCE..."},
      {"12\r", false, true, "Announcer : Joe Slam Lost his illegal weapon.", ""},
      {"07\r", false, false, "", ""},
      {" 7\r", false, false, "", ""},
      {"7 \r", false, false, "", ""},
      {"\r", false, false, "", ""},
      {"14\r", false, false, "", ""},
      {"-1\r", false, false, "", ""},
      {nullptr, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(time-out)");
    MatchSession m;
    m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
    startMatch(m, 1, 2);
    // Both strengths are below 80 so that a wrongly accepted action would show: a rest would raise
    // 50 to 60, and a hit would take the opponent below 60.
    m.g.match.callerStrength = 50;
    m.g.match.opponentStrength = 60;
    m.g.match.callerRested = c.rested;
    m.g.match.callerObjectUsed = c.objectUsed;
    const double start = m.s.clock.steady();
    if (c.typed) m.s.line.type(c.typed);
    EXPECT_EQ(m.step(Screen::callerTurn), Screen::callerTurn);
    if (!c.typed) {
      // The turn ended when the 180 seconds to answer ran out.
      EXPECT_GE(m.s.clock.steady() - start, 180.0);
      // The clock is virtual; the two seconds above the limit leave room for time that passes
      // outside the wait.
      EXPECT_LT(m.s.clock.steady() - start, 182.0);
    }
    EXPECT_EQ(m.g.match.callerStrength, 50);
    EXPECT_EQ(m.g.match.opponentStrength, 60);
    EXPECT_EQ(m.g.match.scriptStep, 1);
    EXPECT_EQ(m.g.match.callerRested, c.rested);
    EXPECT_EQ(m.g.match.callerObjectUsed, c.objectUsed);
    // A crowd seeds once, so two seeds belong to the start of the match and a third would come
    // from the refused turn.
    EXPECT_TRUE(m.rng.seeds().size() == 2 && m.rng.left() == 0);  // only the two crowds drew
    EXPECT_EQ(m.s.screenText(1), c.row1);
    EXPECT_EQ(m.s.screenText(2), c.row2);
    EXPECT_EQ(m.s.screenRow(19).substr(51, 3), " 80");  // drawn at the start, never redrawn
  }
}

// What clearToEol sends an ANSI caller for (row, column).
std::string clearSent(int row, int col) {
  // This is a positioned print of no text: move, colour, reset. It is sent before the erase and
  // again after it, so the cursor ends up back where the clear began.
  const std::string empty = at(row, col) + colour("[0;30;") + "\x1b[0m";
  return empty + colour("[1;37;") + "\x1b[0K" + empty;
}

TEST(MatchSession, CallersMissReachesAnAnsiCallerAsTheseBytes) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  m.rng.addRoll(9);  // the Atomic Pile Driver connects only below 6
  m.s.line.take();
  m.s.line.type("5\r\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::opponentTurn);
  const std::string reset = "\x1b[0m";
  // The strength lines come first. The caller's turn writes its own number again but just the
  // label of the opponent's line, since that number is drawn by the opponent's turn.
  const std::string expected =
      at(17, 1) + colour("[1;35;") + "Joe Slam is at Strength Level " + reset + clearSent(17, 52) +
      at(17, 52) + colour("[1;37;") + " 80" + reset + at(19, 1) + colour("[1;35;") +
      "The Bullet is at Strength Level " + reset + clearSent(16, 22) + at(16, 1) + colour("[1;36;") +
      "Please Select Move : " + reset +                              // the prompt
      at(16, 22) + colour("[0;30;") + reset +                        // readAnswer's own
      at(16, 22) + colour("[1;33;", "44m") + "5" + reset + "\r\n" +  // the echo
      clearSent(1, 1) + clearSent(2, 1) + at(1, 1) + colour("[1;31;") +
      "Announcer : Joe Slam got a dud with an Atomic Pile Driver." + reset + "\r\n" + at(2, 1) +
      colour("[1;31;") + "Commentator : He has a half-life of 0!" + reset + "\r\n";
  const std::string sent = m.s.line.sent();
  // The comparison stops at the length of the expected text, because the pause with its own
  // colours follows.
  EXPECT_SENT(sent.substr(0, expected.size()), expected);
  EXPECT_NE(sent.find("ENTER", expected.size()), std::string::npos);  // then the pause
  EXPECT_EQ(m.g.match.opponentStrength, 80);
}

TEST(MatchSession, CallersHitReachesAPlainCallerAsTheseBytes) {
  MatchSession m({.ansi = false});
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  m.rng.addRoll(3);  // the Camel connects below 4
  m.s.line.take();
  m.s.line.type("7\r\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::opponentTurn);
  // Against the ANSI bytes of the test above, the colours and clears are gone and a move to
  // another row has become a line break. The echoed 7 still follows the prompt on the same line.
  EXPECT_SENT(m.s.line.take(),
              // Each positioned line on a line of its own.
              "\r\nJoe Slam is at Strength Level  80\r\nThe Bullet is at Strength Level \r\n"
              "Please Select Move : 7\r\n"
              "Announcer : Joe Slam gets 'em in a camel hold.\r\n"
              "Commentator : The Bullet certainly has two (l)umps now!\r\n"
              "\r\n" +
                  std::string(27, ' ') + " Press <ENTER> to Continue ");
  // A 3 is the highest roll with which the Camel lands, and its 8 points take 80 to 72.
  EXPECT_EQ(m.g.match.opponentStrength, 72);
  // Without ANSI a line is never cleared, on the caller's side or on the sysop's copy.
  EXPECT_EQ(blocksInRow(m.s.console.screen(), 20), 80);
}

TEST(MatchSession, OpponentObjectThatFloorsTheCallerEndsTheTurnBeforeItsMove) {
  MatchSession m;
  RawRecord acid = theBullet();
  acid.object = 4;       // Acid: 10 damage on a roll of 1
  acid.objectTurn = 80;  // used in its first turn
  m.writeRoster({acid, heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  // Seven is less than the Acid's 10 points, so the weapon alone brings the caller to -3 and the
  // turn has to lead straight to pinCount. One roll is enough, for the Toe Hold that opens the
  // script would need a second.
  m.g.match.callerStrength = 7;
  m.rng.addRoll(1);
  // Two ENTERs, as for the Chair in the full match; the move that was dropped asks for none.
  m.s.line.type("\r\r");
  ASSERT_EQ(m.step(Screen::opponentTurn), Screen::pinCount);
  EXPECT_EQ(m.g.match.callerStrength, -3);
  EXPECT_TRUE(m.g.match.opponentObjectUsed);
  EXPECT_EQ(m.g.match.scriptStep, 1);  // the move of this turn never came
  EXPECT_EQ(m.rng.left(), 0u);
  EXPECT_EQ(m.s.screenText(1), "Announcer : Wow! What a blow!");
  EXPECT_EQ(clearedColumns(m.s.line.sent(), 18), (std::vector<int>{}));  // -3 - 10: outside the row
}

// The caller has to hit first, because the limit on a rest shows just below full strength: from 72
// the 10 points would lead to 82.
TEST(MatchSession, HeartThrobRestsEarlyKeepsItsKnucklesAndOpensWithTheLegLock) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  startMatch(m, 2, 2);
  m.rng.addRoll(1);  // the caller's Camel connects: 80 - 8
  m.s.line.type("7\r\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::opponentTurn);
  EXPECT_EQ(m.g.match.opponentStrength, 72);
  m.s.line.take();
  m.s.line.type("\r");  // the rest's pause
  ASSERT_EQ(m.step(Screen::opponentTurn), Screen::callerTurn);
  EXPECT_EQ(m.g.match.opponentStrength, 80);  // 72 + 10, held at 80
  EXPECT_TRUE(m.g.match.opponentRested);
  EXPECT_FALSE(m.g.match.opponentObjectUsed);
  // A rest does not use up the opponent's turn. The Leg Lock follows in the same step and takes 1
  // from the caller's 80.
  EXPECT_EQ(m.g.match.callerStrength, 79);  // Leg Lock, no roll
  EXPECT_EQ(m.rng.left(), 0u);
  const std::string sent = m.s.line.sent();
  EXPECT_NE(sent.find("Announcer :Universal Heart Throb Makes it out of the ring!"), std::string::npos);
  // The line that announces a weapon must be absent from the whole turn; together with the unused
  // flag this shows that 72 was not low enough to bring out the knuckles.
  EXPECT_EQ(sent.find("what's that in"), std::string::npos);
  EXPECT_EQ(m.s.screenText(1), "Announcer : Universal Heart Throb has 'em a beautiful leg lock.");
  EXPECT_EQ(m.s.screenText(2), "Commentator : Joe Slam is gonna need a pair of crutches!");
  EXPECT_EQ(m.s.screenRow(19).substr(51, 3), " 72");  // the rest shows at its next turn
}

TEST(MatchSession, ScriptEntryOutsideTheMenuGivesATurnWithoutAMoveAndTheStepStillAdvances) {
  MatchSession m;
  RawRecord odd = theBullet();
  // Moves are numbered 1 to 10, so these entries try one below, one above and a negative number.
  // The 4s fill up the script and are not reached in three turns.
  odd.moves = {0, 11, -1, 4, 4, 4, 4, 4, 4, 4};
  m.writeRoster({odd, heartThrob(), joeSlam()}, 3);
  startMatch(m, 1, 2);
  // The opponent's turn is called three times in a row without the caller's turns between, and
  // each call plays the entry of the current step. No keys and no rolls are supplied, as a turn
  // without a move needs neither.
  for (int step = 1; step <= 3; ++step) {
    ASSERT_EQ(m.step(Screen::opponentTurn), Screen::callerTurn);
    EXPECT_EQ(m.g.match.scriptStep, step + 1);
    EXPECT_EQ(m.s.screenText(1), "");
    EXPECT_EQ(m.g.match.callerStrength, 80);
  }
  EXPECT_EQ(m.rng.left(), 0u);
}

TEST(MatchSession, CallersStoredObjectOutsideTheCatalogueIsSomethingThatNeverConnects) {
  MatchSession m;
  RawRecord me = joeSlam();
  me.object = 9;
  m.writeRoster({theBullet(), heartThrob(), me}, 3);
  startMatch(m, 1, 2);
  m.rng.addRoll(1);  // would connect with any object of the catalogue
  // The menu answer is followed by one ENTER for the announcement of the weapon and one for its
  // outcome.
  m.s.line.type("12\r\r\r");
  m.s.line.take();
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::opponentTurn);
  const std::string sent = m.s.line.sent();
  EXPECT_NE(sent.find("Commentator : Dorvo, it looks like a ...something"), std::string::npos);
  EXPECT_EQ(m.s.screenText(1), "Announcer : Wow! That would have done some damage..");
  EXPECT_EQ(m.s.screenText(2), "Commentator : If the Ref hadn't caught it in time!");
  // A weapon that cannot connect still takes its roll and sets the used flag, so the caller has
  // spent it although the opponent stays at 80.
  EXPECT_EQ(m.g.match.opponentStrength, 80);
  EXPECT_TRUE(m.g.match.callerObjectUsed);
  EXPECT_EQ(m.rng.left(), 0u);
}

TEST(MatchSession, OpponentListPagesEveryEighteenRecordNumbersAndRefusedChoicesBringItBack) {
  MatchSession m({.ansi = false});
  std::vector<RawRecord> roster;
  for (int n = 1; n <= 40; ++n) {
    RawRecord w = theBullet();
    char name[16];
    std::snprintf(name, sizeof name, "Wrestler %02d", n);
    w.owner = name;
    w.name = name;
    roster.push_back(n == 5 ? joeSlam() : w);
  }
  m.writeRoster(roster, 5);
  // Stands for what an earlier match left behind; opening the list has to reset it.
  m.g.match.callerStrength = 3;
  // Forty numbers bring a page break after 18 and after 36, hence two ENTERs.
  m.s.line.type("\r\r");
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  EXPECT_EQ(m.g.match.callerStrength, 80);  // a fresh match

  // The name is padded to 50 columns but the number is not padded, so lines from record 10 on are
  // one column longer.
  auto entry = [](int n) {
    std::string name = "Wrestler " + std::string(n < 10 ? "0" : "") + std::to_string(n);
    name.resize(50, ' ');
    return "[ " + std::to_string(n) + "]" + name + "\r\n";
  };
  const std::string pause = "\r\n" + std::string(27, ' ') + " Press <ENTER> to Continue ";
  std::string expected = "\f Please Select The NUMBER of the Opponent You Wish To Wrestle....\r\n\r\n";
  for (int n = 1; n <= 40; ++n) {
    // The caller's own record is left out of the list, yet it still counts for the page: the first
    // page ends at 18 with 17 names on it.
    if (n != 5) expected += entry(n);
    if (n == 18 || n == 36) expected += pause + "\f";
  }
  EXPECT_SENT(m.s.line.take(), expected);
  ASSERT_FALSE(m.s.line.waiting());

  // These are the caller's own number, the two just outside the roster, a word, and 41 in exponent
  // form. The last tells whether the whole text is read: stopping at the e would give 4.1 and
  // choose record 4.
  for (const char* refused : {"5\r", "0\r", "41\r", "champ\r", "4.1e1\r"}) {
    SCOPED_TRACE(refused);
    m.s.line.type(refused);
    EXPECT_EQ(m.step(Screen::askOpponentNumber), Screen::chooseOpponent);
    EXPECT_EQ(m.g.roster.opponentRecordNo, 0);
  }
  EXPECT_EQ(m.step(Screen::askOpponentNumber), Screen::chooseOpponent);  // time-out: "-1"

  m.s.line.take();
  // A fraction goes to the nearest record, so 2.6 chooses number 3.
  m.s.line.type("2.6\r\r");
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  EXPECT_EQ(m.g.roster.opponentRecordNo, 3);
  EXPECT_EQ(m.g.opponentRingName, "Wrestler 03");
  EXPECT_EQ(m.g.callerRingName, "Joe Slam");
  // Position 0 requires the question with its echoed answer to be the first thing sent.
  EXPECT_EQ(m.s.line.take().find(" Enter the NUMBER of the Opponent You Wish to Wrestle : 2.6\r\n"), 0u);
  // A half goes to the even number: 2.5 gives 2, where rounding halves up would give 3. Asking
  // again replaces the earlier choice.
  m.s.line.type("2.5\r\r");
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  EXPECT_EQ(m.g.roster.opponentRecordNo, 2);
}

TEST(MatchSession, LastRecordCutShortIsNeitherListedNorOffered) {
  MatchSession m({.ansi = false});
  m.writeRoster({theBullet(), joeSlam()}, 2);
  // A third record of which a node wrote only 100 bytes: the length rounds to 3 records.
  m.s.dir.write("player.dat", m.s.dir.read("player.dat") + rawRecordBytes(heartThrob()).substr(0, 100));
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  const std::string list = m.s.line.take();
  EXPECT_NE(list.find("[ 1]The Bullet"), std::string::npos);
  EXPECT_EQ(list.find("[ 3]"), std::string::npos);
  m.s.line.type("3\r");
  EXPECT_EQ(m.step(Screen::askOpponentNumber), Screen::chooseOpponent);
}

// Records whose owner and name are both blank, and the holes of a sparse roster of a
// gigabyte, are neither listed nor counted on a page nor chosen; every wrestler keeps
// its number.
TEST(MatchSession, EmptySlotsAndTheHolesOfASparseRosterAreNeitherListedNorChosen) {
  MatchSession m({.ansi = false});
  RawRecord blank = rawWrestler("", "");
  m.writeRoster({theBullet(), blank, joeSlam(), heartThrob()}, 3);
  const auto path = m.s.dir / "player.dat";
  // This is byte 1,062,000,000. Numbering starts at 1, so the record written there has the number
  // 5,900,001.
  const off_t hole = off_t{5'900'000} * 180;
  {
    // The surrounding block ends this handle before the list opens the same file.
    const auto file = platform::LockedFile::open(path, platform::LockedFile::Access::readWrite);
    // Truncating to a greater length extends the file with a hole that reads as zero bytes, so
    // millions of slots exist without being written.
    file.truncate(hole);
    RawRecord last = theBullet();
    last.owner = last.name = "Far Away";
    const std::string bytes = rawRecordBytes(last);
    file.writeExactly(bytes.data(), bytes.size(), hole);
  }
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  auto entry = [](int n, std::string name) {
    name.resize(50, ' ');
    return "[ " + std::to_string(n) + "]" + name + "\r\n";
  };
  // No page break comes although the numbers run far past 18, because the empty slots do not
  // count. Record 3 is absent because it is the caller's.
  EXPECT_SENT(m.s.line.take(), "\f Please Select The NUMBER of the Opponent You Wish To Wrestle....\r\n\r\n" +
                                   entry(1, "The Bullet") + entry(4, "Universal Heart Throb") +
                                   entry(5'900'001, "Far Away"));
  // Number 2 is the blank record, 5 the first slot of the hole and 5900000 its last, right before
  // the far wrestler.
  for (const char* refused : {"2\r", "5\r", "5900000\r"}) {
    SCOPED_TRACE(refused);
    m.s.line.type(refused);
    EXPECT_EQ(m.step(Screen::askOpponentNumber), Screen::chooseOpponent);
    EXPECT_EQ(m.g.roster.opponentRecordNo, 0);
  }
  m.s.line.type("5900001\r\r");
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  EXPECT_EQ(m.g.opponentRingName, "Far Away");
}

// A caller who named a wrestler in the door's own colour mark-up: the other callers see
// the name as it was typed, in the line's colour, in the opponent list, the introduction
// and the match screen; nothing blinks. The phrases are shown as typed too.
TEST(MatchSession, ColourMarkUpInACallersNameOrPhraseIsShownAsTyped) {
  MatchSession m;
  RawRecord blinky = theBullet();
  blinky.owner = "Blinky Caller";
  blinky.name = "%`BLINKY`";
  blinky.crowd = "*{Boo}";
  blinky.opponent = "@you@ lose";
  m.writeRoster({theBullet(), blinky, joeSlam()}, 3);
  m.rng.addRepeated(2 * kCrowdDraws, 0.5);
  m.s.line.type("2\r\r\r\r");
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  VtermScreen list(24, 80);
  list.feed(m.s.line.take());
  // The heading and an empty line take rows 1 and 2, so record 2 stands on row 4.
  EXPECT_EQ(list.row(4), "[ 2]%`BLINKY`");
  // The nine characters of the name follow the four of the number and fill columns 5 to 13.
  for (int c = 5; c <= 13; ++c) {
    EXPECT_FALSE(list.blinking(4, c)) << c;
    EXPECT_EQ(list.foreground(4, c), pc::kCyan) << c;
  }
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  m.s.line.take();
  ASSERT_EQ(m.step(Screen::introduceWrestlers), Screen::drawMatchScreen);
  const std::string intro = m.s.line.take();
  EXPECT_NE(intro.find("Here Comes %`BLINKY`"), std::string::npos) << visible(intro);
  EXPECT_NE(intro.find("%`BLINKY`:\x1b[0m\x1b[1;37;40m*{Boo}  "), std::string::npos) << visible(intro);
  // Only the door's own ENTER of its pauses blinks.
  EXPECT_EQ(intro.find("\x1b[5;"), intro.find("Press <\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER") + 21);
  ASSERT_EQ(m.step(Screen::drawMatchScreen), Screen::callerTurn);
  VtermScreen match(24, 80);
  match.feed(m.s.line.take());
  EXPECT_EQ(match.row(5), "%`BLINKY`:@you@ lose");
}

TEST(MatchSession, MatchScreenAsAnAnsiCallersTerminalShowsIt) {
  MatchSession m;
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  m.rng.addRepeated(2 * kCrowdDraws, 0.5);
  m.s.line.type("1\r\r\r\r");
  // Stops before the match screen is drawn, so that the next take drops the list and the
  // introduction and the terminal is fed that one screen.
  m.runUntil(Screen::chooseOpponent, Screen::drawMatchScreen);
  m.s.line.take();
  ASSERT_EQ(m.step(Screen::drawMatchScreen), Screen::callerTurn);

  VtermScreen term(24, 80);
  term.feed(m.s.line.take());
  const std::string rule(77, '-');
  std::string blocks;
  // The terminal's rows are compared as UTF-8, so the block is written as U+2588 here and not as
  // the CP437 byte 219.
  for (int i = 0; i < 80; ++i) blocks += "\u2588";
  const std::string rows[20] = {
      "Announcer :",
      "Commentator :",
      "",
      "Joe Slam:Kiss the mat, loser!",
      "The Bullet:I'm gonna kick your butt boy!",
      rule,
      " Move Selections :",
      " [1] Tasmanian Toe Hold     [2] Jaw Jacker",
      " [3] Clothes Line           [4] Drop Kick",
      " [5] Atomic Pile Driver     [6] Jump Off Top Rope",
      " [7] Camel                  [8] Sleeper",
      " [9] Full Nelson            [10] Leg Lock",
      " [11] Rest                  [12] Use Illegal Weapon",
      " [13] Quit Back to Main Menu",
      rule,
      "",
      "Joe Slam is at Strength Level" + std::string(23, ' ') + "80",
      blocks,
      "The Bullet is at Strength Level" + std::string(21, ' ') + "80",
      blocks,
  };
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(term.row(r), rows[r - 1]) << "row " << r;
  for (int r = 21; r <= 24; ++r) EXPECT_EQ(term.row(r), "") << "row " << r;

  struct Colour {
    int row, col, fg;
  };
  // Many of these places lie on both sides of a colour change, so a shift by one column is caught
  // there. In row 18 the bar has colour 12 up to column 28, 14 from 29 to 50 and 10 from 51 to 80.
  const Colour colours[] = {
      {1, 1, 8},    {2, 1, 8},    {4, 1, 5},    {4, 9, 5},    {4, 10, 15},  {5, 11, 5},   {5, 12, 15},
      {6, 1, 8},    {7, 2, 3},    {8, 2, 8},    {8, 3, 15},   {8, 4, 8},    {8, 6, 10},   {8, 23, 10},
      {8, 30, 15},  {12, 30, 15}, {12, 31, 15}, {12, 34, 10}, {14, 4, 15},  {14, 8, 10},  {15, 77, 8},
      {17, 1, 13},  {17, 53, 15}, {19, 1, 13},  {19, 54, 15}, {18, 1, 12},  {18, 28, 12}, {18, 29, 14},
      {18, 50, 14}, {18, 51, 10}, {18, 80, 10}, {20, 1, 12},  {20, 29, 14}, {20, 51, 10}, {20, 80, 10},
  };
  for (const Colour& c : colours) {
    EXPECT_EQ(term.foreground(c.row, c.col), c.fg) << "row " << c.row << " column " << c.col;
    EXPECT_EQ(term.background(c.row, c.col), 0) << "row " << c.row << " column " << c.col;
  }
}

// Ring names of up to 50 letters: the strength numbers stay readable in column 52, and
// commentary that would run past column 80 is cut there instead of wrapping onto row 3,
// which nothing clears. Only what is shown is cut.
TEST(MatchSession, LongRingNamesLeaveTheStrengthNumbersAndTheRowsBelowTheCommentaryClear) {
  MatchSession m;
  RawRecord bullet = theBullet();
  bullet.name = "The Bullet From Beyond The Furthest Galaxy Of Doom";  // 50 letters
  RawRecord caller = joeSlam();
  caller.name = "Joe Slam The Unstoppable Thunderbolt Of The Ring!!";
  // Checks the test's own data: the names must fill the whole 50-byte field, or the cuts expected
  // below would not be those of the longest name.
  ASSERT_EQ(bullet.name.size(), 50u);
  ASSERT_EQ(caller.name.size(), 50u);
  m.writeRoster({bullet, heartThrob(), caller}, 3);
  startMatch(m, 1, 2);
  m.rng.addRoll(3);  // the Camel connects
  m.s.line.type("7\r\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::opponentTurn);

  VtermScreen term(24, 80);
  term.feed(m.s.line.sent());
  // The first 29 letters and the 22 characters of the text up to the number make 51 columns, so
  // the number still starts in column 52.
  EXPECT_EQ(term.row(17), caller.name.substr(0, 29) + " is at Strength Level  80");
  EXPECT_EQ(term.row(19), bullet.name.substr(0, 29) + " is at Strength Level  80");  // the hit shows at its turn
  // The full line would have 12 + 50 + 26 = 88 characters, so the last 8 are cut.
  EXPECT_EQ(term.row(1), ("Announcer : " + caller.name + " gets 'em in a camel hold.").substr(0, 80));
  EXPECT_EQ(term.row(3), "") << "nothing wrapped onto row 3";
  // The name field follows the 30 bytes of the owner and is 50 bytes long.
  EXPECT_EQ(m.storedRecord(3).substr(30, 50), caller.name) << "the stored name is whole";
}

TEST(MatchSession, PlainCallerGetsTheMatchScreenPiecesInOrderWithoutEscapes) {
  MatchSession m({.ansi = false});
  m.writeRoster({theBullet(), heartThrob(), joeSlam()}, 3);
  m.rng.addRepeated(2 * kCrowdDraws, 0.5);
  m.s.line.type("1\r\r\r\r");
  m.runUntil(Screen::chooseOpponent, Screen::drawMatchScreen);
  m.s.line.take();
  ASSERT_EQ(m.step(Screen::drawMatchScreen), Screen::callerTurn);

  // The phrases go out at a width of 30 with their trailing blanks, which the comparison of
  // terminal rows in the test above does not show.
  auto padded = [](std::string s) {
    s.resize(30, ' ');
    return s;
  };
  const std::string rule(77, '-');
  const std::string blocks(80, '\xDB');
  const std::string expected =
      "\fAnnouncer :\r\nCommentator :\r\n"
      "Joe Slam:" +
      padded("Kiss the mat, loser!") + "\r\n" + "The Bullet:" + padded("I'm gonna kick your butt boy!") +
      "\r\n" + rule + "\r\n" +
      " Move Selections : \r\n"
      " [1] Tasmanian Toe Hold     [2] Jaw Jacker\r\n"
      " [3] Clothes Line           [4] Drop Kick\r\n"
      " [5] Atomic Pile Driver     [6] Jump Off Top Rope\r\n"
      " [7] Camel                  [8] Sleeper\r\n"
      " [9] Full Nelson            [10] Leg Lock\r\n"
      " [11] Rest                  [12] Use Illegal Weapon\r\n"
      " [13] Quit Back to Main Menu\r\n" +
      // The strength lines and their bars each on a line of their own.
      rule + "\r\n" + "Joe Slam is at Strength Level  80\r\n" + blocks + "\r\nThe Bullet is at Strength Level  80\r\n" +
      blocks;
  EXPECT_SENT(m.s.line.take(), expected);
  // The sysop's screen still shows the layout.
  EXPECT_EQ(m.s.screenText(17), "Joe Slam is at Strength Level" + std::string(23, ' ') + "80");
  EXPECT_EQ(m.s.screenRow(20), blocks);
}

// A shout as the caller receives it: position, colour, text, reset.
struct SentShout {
  int row, col, colour;
  std::string text;
};

std::vector<SentShout> sentShouts(const std::string& sent) {
  static const int pcOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI 30-37 to PC colours
  // The text may hold anything but an escape, and the reset that ends it belongs to the match, so
  // the position, colour and text read together come from one shout.
  std::regex shout("\x1b\\[([0-9]+);([0-9]+)f\x1b\\[([01]);3([0-7]);40m([^\x1b]*)\x1b\\[0m");
  std::vector<SentShout> out;
  for (std::sregex_iterator it(sent.begin(), sent.end(), shout), end; it != end; ++it) {
    const auto& mt = *it;
    // ANSI and the PC number their colours differently, red being 1 in one and 4 in the other, so
    // the digit goes through the table. A leading 1 stands for bright and adds 8: 1;33 becomes 8 +
    // 6 = 14.
    out.push_back(
        {std::stoi(mt[1]), std::stoi(mt[2]), (mt[3] == "1" ? 8 : 0) + pcOf[std::stoi(mt[4])], mt[5]});
  }
  return out;
}

TEST(MatchSession, CrowdThrowsOneHundredTwentyFiveShoutsBelowTheIntroduction) {
  MatchSession m;
  // The first shouts hit every substitution; the rest sweep the whole range of each draw.
  m.rng.add({0.0, 0.0, 0.0, 0.9999, 0.9999, 0.9999, 0.0667, 0.2, 0.0143, 0.5, 0.2174, 0.5});
  for (int i = 12; i < 375; ++i) m.rng.add(((i * 37) % 1000) / 1000.0);
  m.s.clock.set(21, 30, 15, 0.5);
  game::crowdReaction(m.g, 1);
  EXPECT_EQ(m.rng.left(), 0u);
  // The crowd seeds once, with the seconds since midnight including the fraction: 75600 + 1800 +
  // 15.5 = 77415.5.
  EXPECT_EQ(m.rng.seeds(), (std::vector<double>{21 * 3600 + 30 * 60 + 15.5}));

  const std::vector<SentShout> shouts = sentShouts(m.s.line.sent());
  ASSERT_EQ(shouts.size(), 125u);
  const char* boos[5] = {"BOO!", "You Bum!", "Up Yours!", "Cheater!", "HISS!"};
  for (size_t i = 0; i < shouts.size(); ++i) {
    SCOPED_TRACE(i);
    // The five texts go round in a fixed order and use no draw.
    EXPECT_EQ(shouts[i].text, boos[i % 5]);
    EXPECT_GE(shouts[i].row, 5);
    EXPECT_LE(shouts[i].row, 22);
    EXPECT_GE(shouts[i].col, 1);
    EXPECT_LE(shouts[i].col, 69);
    EXPECT_GE(shouts[i].colour, 1);
    EXPECT_LE(shouts[i].colour, 14);
  }
  auto place = [](const SentShout& s) { return std::vector<int>{s.colour, s.row, s.col}; };
  // The expected places fit a draw times 15 for the colour, times 23 for the row and times 70 for
  // the column, cut to whole numbers; 0.9999 gives 14, 22 and 69. Zeros are replaced: colour 0 by
  // 11, row 0 by 10 and column 0 by 1.
  EXPECT_EQ(place(shouts[0]), (std::vector<int>{11, 10, 1}));
  EXPECT_EQ(place(shouts[1]), (std::vector<int>{14, 22, 69}));
  // Here 0.2 gives 4.6 and so row 4, which still belongs to the introduction and becomes 10. The
  // draws 0.0667 and 0.0143 just reach 1 and need no replacement.
  EXPECT_EQ(place(shouts[2]), (std::vector<int>{1, 10, 1}));
  EXPECT_EQ(place(shouts[3]), (std::vector<int>{7, 5, 35}));
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(m.s.screenText(r), "") << "row " << r;
  EXPECT_EQ(m.s.screenText(23), "");
}

// A plain caller cannot be positioned: each shout placed on another row starts a line of
// its own, so the crowd does not arrive as one line of some 1,900 characters.
TEST(MatchSession, APlainCallerGetsTheCrowdsShoutsOnLinesOfTheirOwn) {
  MatchSession m({.ansi = false});
  // 37 and 1000 have no common factor, so the 375 values are all different and spread over the
  // range from 0 to 0.999.
  for (int i = 0; i < 375; ++i) m.rng.add(((i * 37) % 1000) / 1000.0);
  game::crowdReaction(m.g, 1);
  const std::string sent = m.s.line.sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  size_t lines = 0, longest = 0;
  // The bound includes the end of the text, so the piece after the last line break counts as a
  // line too. When no break is left, from moves past the end by 2 and the loop stops.
  for (size_t from = 0; from <= sent.size();) {
    size_t to = sent.find("\r\n", from);
    if (to == std::string::npos) to = sent.size();
    longest = std::max(longest, to - from);
    ++lines;
    from = to + 2;
  }
  // The bound is lower than 125 because a shout on the same row as the one before it does not
  // start a line.
  EXPECT_GT(lines, 100u);
  EXPECT_LE(longest, 80u);
}

TEST(MatchSession, CrowdCheersAGoodWrestlerAndIgnoresOtherAlignments) {
  MatchSession m;
  // 3 and 0 lie on either side of the two alignments that get a reaction; for them nothing may be
  // sent and no seed taken.
  game::crowdReaction(m.g, 3);
  game::crowdReaction(m.g, 0);
  EXPECT_EQ(m.s.line.sent(), "");
  EXPECT_TRUE(m.rng.seeds().empty());

  m.rng.addRepeated(kCrowdDraws, 0.3);
  game::crowdReaction(m.g, 2);
  const std::vector<SentShout> shouts = sentShouts(m.s.line.sent());
  ASSERT_EQ(shouts.size(), 125u);
  EXPECT_EQ(shouts[1].text, "What Muscles!");
  EXPECT_EQ(shouts[4].text, "Go Get 'Em!");
  // With 0.3 for every draw the products are 4.5, 6.9 and 21, cut to colour 4, row 6 and column
  // 21.
  EXPECT_EQ((std::vector<int>{shouts[0].colour, shouts[0].row, shouts[0].col}), (std::vector<int>{4, 6, 21}));
}

TEST(MatchSession, AShoutFromTheLastColumnItMayStartInStillEndsInColumnEighty) {
  MatchSession m;
  // The first shout takes three ordinary draws, the second gets the highest column, and the 369
  // draws after it complete the 375.
  m.rng.addRepeated(3, 0.3);
  m.rng.add({0.3, 0.3, 0.9999});  // "What Muscles!" from column 69
  m.rng.addRepeated(kCrowdDraws - 6, 0.3);
  game::crowdReaction(m.g, 2);
  const std::vector<SentShout> shouts = sentShouts(m.s.line.sent());
  ASSERT_EQ(shouts.size(), 125u);
  EXPECT_EQ(shouts[1].col, 69);
  // Thirteen characters from column 69 would end in column 81, so the exclamation mark is dropped
  // and the other twelve fill columns 69 to 80.
  EXPECT_EQ(shouts[1].text, "What Muscles");
  EXPECT_EQ(m.s.screenText(shouts[1].row).substr(68), "What Muscles");
  EXPECT_EQ(m.s.screenRow(shouts[1].row + 1)[0], ' ') << "nothing wrapped onto the next row";
}

}  // namespace
}  // namespace grapplon::testing
