// A board of a league: the other boards' wrestlers in the opponent list after the local
// ones, a match against one played from its home's record, the caller's half counted at
// once and the other queued for the home, and the league scoreboard after the local one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "game/match_fixture.h"
#include "game/scoreboard.h"
#include "league/store.h"
#include "platform/files.h"
#include "support/bytes.h"

namespace grapplon::testing {
namespace {

using namespace match;
using game::Screen;

constexpr size_t kCrowdDraws = 375;

roster::RecordBytes imageOf(const RawRecord& r) {
  const std::string bytes = rawRecordBytes(r);
  roster::RecordBytes image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());
  return image;
}

RawRecord hubChamp() {
  RawRecord r = heartThrob();
  r.owner = "Hub Owner";
  r.name = "Hub Champ";
  r.crowd = "Far From Home!";
  return r;
}

// This board is 2 (BBB) of a league whose hub is 1 (AAA); board 9 has left the league.
void joinLeague(const TempDir& dir) {
  dir.write(
      "league.cfg",
      "league = Test League\nboard = 2 BBB 21:1/102\nhub = 1 AAA 21:1/101 inbound\noutbound = outbound\n");
  league::LeagueFiles files(dir.path());
  files.create();
  files.saveRemote({{1, 77, 3, false, imageOf(hubChamp())},
                    {9, 78, 1, false, imageOf(theBullet())},
                    {1, 79, 2, true, imageOf(theBullet())}});
  league::ScoreRow row{1, 77, "Hub Champ", 4, 1, 3};
  files.saveScores({row});
}

TEST(LeagueMatch, ARemoteWrestlerIsListedWithItsTagPlayedFromItsRecordAndItsHalfQueued) {
  MatchSession m({.ansi = false});
  m.writeRoster({theBullet(), joeSlam()}, 2);
  joinLeague(m.s.dir);
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  std::string name = "Hub Champ";
  name.resize(50, ' ');
  std::string bullet = "The Bullet";
  bullet.resize(50, ' ');
  EXPECT_SENT(m.s.line.take(),
              "\f Please Select The NUMBER of the Opponent You Wish To Wrestle....\r\n\r\n[ 1]" + bullet +
                  "\r\n League wrestlers\r\n[ 3]" + name + "{AAA}\r\n");

  // A number past the league's wrestlers is refused as any other.
  m.s.line.type("4\r");
  EXPECT_EQ(m.step(Screen::askOpponentNumber), Screen::chooseOpponent);
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  m.rng.addRepeated(kCrowdDraws * 2, 0.5);
  m.s.line.type("3\r\r\r\r");
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  EXPECT_EQ(m.g.opponentRingName, "Hub Champ");
  ASSERT_EQ(m.step(Screen::introduceWrestlers), Screen::drawMatchScreen);
  EXPECT_NE(m.s.line.take().find("Hub Champ:Far From Home!"), std::string::npos);
  ASSERT_EQ(m.step(Screen::drawMatchScreen), Screen::callerTurn);
  m.s.line.type("13\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::pinCount);
  m.s.line.type("\r\r");
  const std::string rosterBefore = m.storedRecord(1);
  ASSERT_EQ(m.step(Screen::pinCount), Screen::offerScoreboard);

  // The caller's loss is on the roster now; the record numbered 3 is no local one.
  EXPECT_EQ(m.storedRecord(1), rosterBefore);
  RawRecord joe = joeSlam();
  joe.losses = " 1  ";
  joe.score = "-1  ";
  EXPECT_SENT(m.storedRecord(2), rawRecordBytes(joe));
  EXPECT_EQ(roster::PlayerFile::open(m.s.dir / "player.dat").recordCount(), 2);
  // The home's win waits for the next export: this board's match number, board 1,
  // wrestler 77, a win (1); then this board's own half, a loss (2) for the caller.
  const std::vector<std::string> queued = platform::splitLines(m.s.dir.read("league/outq.dat"));
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(std::regex_match(queued[0], std::regex("[0-9]+ 1 77 1 2 Joe Caller"))) << queued[0];
  EXPECT_FALSE(m.g.remoteOpponent);
}

TEST(LeagueMatch, TheLeagueScoreboardFollowsTheLocalOne) {
  MatchSession m({.ansi = false});
  m.writeRoster({theBullet(), joeSlam()}, 2);
  joinLeague(m.s.dir);
  const auto view = league::loadLeagueView(m.s.dir.path());
  ASSERT_TRUE(view);
  m.s.line.type("\r");
  game::showLeagueScoreboard(m.s.ctx, *view);
  std::string name = "Hub Champ";
  name.resize(50, ' ');
  EXPECT_SENT(m.s.line.take(),
              "\f  League Scoreboard : Test League\r\n"
              "  Wrestler                                           BOARD WINS LOSS SCORE\r\n " +
                  std::string(76, '-') + "\r\n  " + name + " {AAA}    4    1     3\r\n\r\n" +
                  std::string(27, ' ') + " Press <ENTER> to Continue ");
}

TEST(LeagueMatch, ALeagueScoreboardNameIsShownAsItIsNotReadAsColours) {
  MatchSession m({.ansi = false});
  std::string name = "*^Red^ %{Champ} |x| @y@";
  name.resize(50, ' ');
  league::LeagueView view;
  view.leagueName = "Test League";
  view.scoreboard.push_back({"BBB", league::ScoreRow{2, 5, name, 4, 1, 3}});
  m.s.line.type("\r");
  game::showLeagueScoreboard(m.s.ctx, view);
  const std::string sent = m.s.line.take();
  EXPECT_NE(sent.find("\r\n  " + name + " {BBB}    4    1     3\r\n"), std::string::npos) << sent;
}

TEST(LeagueMatch, ABoardOutsideALeagueOrWithABrokenConfigurationListsItsRosterAlone) {
  MatchSession m({.ansi = false});
  m.writeRoster({theBullet(), joeSlam()}, 2);
  m.s.dir.write("league.cfg", "league = Test League\nboard = 2\n");
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  EXPECT_EQ(m.s.line.take().find("League"), std::string::npos);
  EXPECT_NE(m.s.dir.read("league/league.log").find("the game plays without the league"), std::string::npos);
}

}  // namespace
}  // namespace grapplon::testing
