// The bulletins as a BBS shows them: the ANSI screen on a real terminal emulator, the
// text and the HTML page, with the local scoreboard in the game's ranked order and the
// league's beside it.
#include "league/bulletin.h"

#include <gtest/gtest.h>

#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/status.h"
#include "league_fixture.h"
#include "support/roster_files.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

// Counts go through roster::writeCount because the record keeps them in its own stored form, which
// the tests read back with readCount. The score is wins less losses: 5 and 1 give 4, 0 and 2 give
// -2.
roster::WrestlerRecord withCounts(std::string_view owner, std::string_view name, int wins, int losses) {
  roster::WrestlerRecord r = wrestler(owner, name);
  r.wins = roster::writeCount(wins);
  r.losses = roster::writeCount(losses);
  r.score = roster::writeCount(wins - losses);
  return r;
}

// A to C with a league scoreboard published by the hub A.
struct Bulletins : ::testing::Test {
  LeagueFixture f;
  void SetUp() override {
    f.writeRoster('A', {withCounts("Hub", "Hub Champ", 5, 1)});
    // Ann stands first in the file but ranks last (score -2 against Bob's 3), so a list in file
    // order would fail. The angle brackets test the HTML escaping, \x82 is an e acute in CP437,
    // and the blank owner marks a slot that must not be listed.
    f.writeRoster('B', {withCounts("Ann", "Low <Blow>", 0, 2), withCounts("Bob", "Caf\x82 Crusher", 3, 0),
                        wrestler(" ", "an empty slot")});
    // B goes before A: its wrestlers must be at the hub when the hub exports, for that export
    // publishes the league scoreboard that the bulletins show.
    f.propagate('B');
    f.propagate('A');
  }
};

TEST_F(Bulletins, TheAnsiScreenFillsTwentyFourRowsInTheGamesColours) {
  const std::string ansi = league::bulletinAnsi(league::gatherBulletin(f.board('B').dir));
  VtermScreen screen(24, 80);
  screen.feed(ansi);
  EXPECT_EQ(screen.row(1), "  GRAPPLON  Win / Loss Scoreboard");
  EXPECT_EQ(screen.row(2), "  This board");
  EXPECT_NE(screen.row(3).find("Wrestler"), std::string::npos);
  // A find that returns 0 ties the text to the left edge without counting bytes: the accented
  // letter takes two in UTF-8. The plain ASCII name in the next row can use substr.
  EXPECT_EQ(screen.row(5).find("  1. Café Crusher  "), 0u) << screen.row(5);
  EXPECT_NE(screen.row(5).find("   3    0     3"), std::string::npos) << screen.row(5);
  EXPECT_EQ(screen.row(6).substr(0, 15), "  2. Low <Blow>");
  EXPECT_EQ(screen.row(7), "") << "an empty slot is no wrestler";
  EXPECT_EQ(screen.row(13), "  League: Test League");
  EXPECT_NE(screen.row(16).find("Hub Champ"), std::string::npos);
  EXPECT_NE(screen.row(16).find("{AAA}"), std::string::npos);
  EXPECT_NE(screen.row(17).find("{BBB}"), std::string::npos);
  EXPECT_NE(screen.row(24).find("Full lists"), std::string::npos);
  // Name in cyan, tag, counts in light cyan; nothing scrolled away.
  EXPECT_EQ(screen.foreground(5, 6), 3);
  EXPECT_EQ(screen.foreground(16, 60), 13);
  EXPECT_EQ(screen.foreground(16, 70), 11);
  EXPECT_EQ(screen.cursorRow(), 24);  // no line break after the last row
  // The search starts eight bytes before the end, so it sees just the tail. A line break ahead of
  // the final colour reset would scroll a 24-row terminal and push row 1 off the top.
  EXPECT_EQ(ansi.find("\r\n\x1b[0m", ansi.size() - 8), std::string::npos);
}

TEST_F(Bulletins, TextAndHtmlCarryBothBoardsAndAreWrittenWhole) {
  // C wrote no roster but received the league's files in SetUp, so one bulletin covers an empty
  // local list beside a filled league list.
  league::writeBulletins(league::gatherBulletin(f.board('C').dir), f.board('C').dir);
  const std::string text = TempDir::readFile(f.board('C').dir / "bulletin.asc");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("(nobody yet)"), std::string::npos) << "C has no wrestlers of its own";
  EXPECT_NE(text.find("  1. Hub Champ"), std::string::npos);
  EXPECT_NE(text.find("{AAA}   5    1     4\r\n"), std::string::npos) << text;
  const std::string html = TempDir::readFile(f.board('C').dir / "bulletin.htm");
  EXPECT_NE(html.find("<td class=\"n\">Low &lt;Blow&gt;</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("Caf\xC3\xA9 Crusher"), std::string::npos) << "CP437 is UTF-8 on the web page";
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(f.board('C').dir / "bulletin.ans"));
  // A leftover .tmp name would mean that a bulletin was written beside its target and never moved
  // into place.
  for (const auto& entry : std::filesystem::directory_iterator(f.board('C').dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(BulletinsAlone, ABoardOutsideALeagueShowsItsOwnScoreboardOnly) {
  TempDir dir;
  writeRoster(dir / "player.dat", {withCounts("Ann", "Ann's Arm", 2, 1)});
  const league::BulletinData data = league::gatherBulletin(dir.path());
  EXPECT_FALSE(data.leagueName);
  VtermScreen screen(24, 80);
  screen.feed(league::bulletinAnsi(data));
  EXPECT_EQ(screen.row(5).substr(0, 14), "  1. Ann's Arm");
  // Row 13 holds the league's heading when there is a league; here it must stay blank.
  EXPECT_EQ(screen.row(13), "");
  EXPECT_EQ(league::bulletinText(data).find("League"), std::string::npos);
}

}  // namespace
}  // namespace grapplon::testing
