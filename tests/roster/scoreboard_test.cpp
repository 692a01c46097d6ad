// The scoreboard as the caller sees it and as it leaves scores.fmt: the file's lines, the
// ranked order (ties included), the pauses every 22 lines, and rosters of any size.
#include "roster/scoreboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/roster_bytes.h"
#include "support/test_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

constexpr const char* kPause = "to Continue";
constexpr const char* kSecondHeading = "  NAME                                           WINS LOSS";

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The ranked screen: everything before the clear that starts the second screen.
std::string rankedPart(const std::string& sent) {
  return sent.substr(0, sent.rfind("\x1b[2J", sent.find(kSecondHeading)));
}

// The names in the order the ranked screen lists them.
std::vector<std::string> rankedOrder(const std::string& sent, const std::vector<std::string>& names) {
  const std::string ranked = rankedPart(sent);
  std::vector<std::pair<size_t, std::string>> found;
  for (const auto& n : names) found.emplace_back(ranked.find(pad(n, 50)), n);
  std::sort(found.begin(), found.end());
  std::vector<std::string> order;
  for (const auto& [at, n] : found) {
    if (at != std::string::npos) order.push_back(n);
  }
  return order;
}

class ScoreboardTest : public ::testing::Test {
 protected:
  TestSession ts;
  roster::RosterState state;

  // Lays down the roster and answers every pause with ENTER.
  std::string show(const std::vector<RawRecord>& records, int pauses) {
    writeRawRoster(ts.dir / "player.dat", records);
    for (int i = 0; i < pauses; ++i) ts.line.answer(kPause, "\r");
    roster::showScoreboard(ts.ctx, state);
    return ts.line.sent();
  }
};

TEST_F(ScoreboardTest, WritesOneLinePerWrestlerAndAnEmptyLineToScoresFmt) {
  show({rawWrestler("A", "The Bullet", " 3  "), rawWrestler("B", "Universal Heart Throb", "-2  ")}, 2);
  EXPECT_SENT(ts.dir.read("scores.fmt"),
              pad("The Bullet", 50) + " 3  \r\n" + pad("Universal Heart Throb", 50) + "-2  \r\n\r\n");
}

// scores.fmt is replaced whole: a reader that had the old file open still reads all of
// the old one, and no reader ever sees half of the new.
TEST_F(ScoreboardTest, ReplacesScoresFmtWithoutTouchingTheOldFile) {
  const std::string old = pad("Old Timer", 50) + " 9  \r\n\r\n";
  ts.dir.write("scores.fmt", old);
  std::ifstream reader(ts.dir / "scores.fmt", std::ios::binary);
  show({rawWrestler("A", "New Blood", " 1  ")}, 2);
  std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, old);
  EXPECT_EQ(ts.dir.read("scores.fmt"), pad("New Blood", 50) + " 1  \r\n\r\n");
}

TEST_F(ScoreboardTest, ShowsTheRankedLineAndTheWinsAndLossesAsStored) {
  RawRecord r = rawWrestler("A", "Big Ed", " 5  ");
  r.wins = " 7  ";
  r.losses = " 2  ";
  const std::string sent = show({r}, 2);
  // Row 3 of the ranked screen: the name in cyan, the score behind it in light cyan.
  EXPECT_NE(sent.find(at(3, 1) + colour("[0;36;") + pad("Big Ed", 50) + "\x1b[0m" + at(3, 51) +
                      colour("[1;36;") + " 5" + "\x1b[0m\r\n"),
            std::string::npos)
      << visible(sent);
  VtermScreen screen;
  screen.feed(rankedPart(sent));
  EXPECT_EQ(screen.row(1), "  Wrestler                                       SCORE");
  EXPECT_EQ(screen.row(2), " " + std::string(70, '-'));
  EXPECT_EQ(screen.row(3), pad("Big Ed", 50) + " 5");
  EXPECT_EQ(screen.foreground(3, 1), 3);
  EXPECT_EQ(screen.foreground(3, 52), 11);

  VtermScreen second;
  second.feed(sent.substr(sent.rfind("\x1b[2J")));
  EXPECT_EQ(second.row(1), kSecondHeading);
  EXPECT_EQ(second.row(2), std::string(74, '='));
  EXPECT_EQ(second.row(4), pad("Big Ed", 50) + " 7   2");
  EXPECT_EQ(second.foreground(4, 1), 14);
}

TEST_F(ScoreboardTest, RanksByScoreWithTheTieOrderOfItsQuicksort) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> wrestlers;  // name, score field
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {{{"A", " 0  "}, {"B", " 0  "}, {"C", " 0  "}, {"D", " 0  "}, {"E", " 0  "}},
       {"C", "B", "D", "E", "A"}},
      {{{"A", " 2  "}, {"B", " 2  "}, {"C", " 5  "}}, {"C", "B", "A"}},
      {{{"A", "-1  "}, {"B", " 0  "}}, {"B", "A"}},
      {{{"A", " 0  "}, {"B", "-1  "}, {"C", " 3  "}, {"D", " 3  "}, {"E", " 1  "}, {"F", " 0  "}},
       {"C", "D", "E", "F", "A", "B"}},
      {{{"A", "12  "}, {"B", "-30 "}, {"C", "999 "}}, {"C", "A", "B"}},
  };
  for (const Case& c : cases) {
    TestSession s;
    std::vector<RawRecord> records;
    std::vector<std::string> names;
    for (const auto& [name, score] : c.wrestlers) {
      records.push_back(rawWrestler("owner " + name, "Wrestler " + name, score));
      names.push_back("Wrestler " + name);
    }
    writeRawRoster(s.dir / "player.dat", records);
    s.line.answer(kPause, "\r");
    s.line.answer(kPause, "\r");
    roster::RosterState st;
    roster::showScoreboard(s.ctx, st);
    std::vector<std::string> want;
    for (const auto& n : c.order) want.push_back("Wrestler " + n);
    EXPECT_EQ(rankedOrder(s.line.sent(), names), want);
  }
}

// 23 wrestlers: a pause after the 22nd line of each screen and one more at the end of each.
TEST_F(ScoreboardTest, PausesAfterEveryTwentyTwoLinesAndAtTheEnd) {
  std::vector<RawRecord> records;
  for (int i = 1; i <= 23; ++i) records.push_back(rawWrestler("o", "Wrestler " + std::to_string(i), " 0  "));
  const std::string sent = show(records, 4);
  EXPECT_EQ(count(sent, kPause), 4u);

  const size_t second = sent.find(kSecondHeading);
  ASSERT_NE(second, std::string::npos);
  const std::string ranked = sent.substr(0, second);
  const std::string listing = sent.substr(second);
  ASSERT_EQ(count(ranked, kPause), 2u);
  ASSERT_EQ(count(listing, kPause), 2u);
  // In roster order, the first pause falls between the 22nd and the 23rd wrestler.
  const size_t pause = listing.find(kPause);
  EXPECT_LT(listing.find(pad("Wrestler 22", 50)), pause);
  EXPECT_GT(listing.find(pad("Wrestler 23", 50)), pause);
  EXPECT_GT(listing.rfind(kPause), listing.find(pad("Wrestler 23", 50)));
  // On the ranked screen 22 lines come before the first pause.
  const std::string firstPage = ranked.substr(0, ranked.find(kPause));
  size_t names = 0;
  for (int i = 1; i <= 23; ++i)
    names += firstPage.find(pad("Wrestler " + std::to_string(i), 50)) != std::string::npos;
  EXPECT_EQ(names, 22u);
}

TEST_F(ScoreboardTest, AnEmptyRosterShowsOnlyTheHeadings) {
  const std::string sent = show({}, 2);
  EXPECT_EQ(ts.dir.read("scores.fmt"), "\r\n");
  EXPECT_EQ(count(sent, kPause), 2u);
  VtermScreen ranked;
  ranked.feed(rankedPart(sent));
  EXPECT_EQ(ranked.row(1), "  Wrestler                                       SCORE");
  EXPECT_EQ(ranked.row(3), "");
  VtermScreen listing;
  listing.feed(sent.substr(sent.rfind("\x1b[2J")));
  EXPECT_EQ(listing.row(1), kSecondHeading);
  EXPECT_EQ(listing.row(4), "");
}

// However many wrestlers the roster holds, every one is ranked and listed.
TEST_F(ScoreboardTest, ShowsEveryWrestlerOfALargeRoster) {
  std::vector<RawRecord> records;
  for (int i = 1; i <= 250; ++i) {
    records.push_back(rawWrestler("o", "Wrestler " + std::to_string(i), " " + std::to_string(i % 17)));
  }
  // 250 lines: 11 full pages and a last pause on each screen.
  const std::string sent = show(records, 24);
  EXPECT_EQ(count(sent, kPause), 24u);
  for (int i = 1; i <= 250; ++i) {
    ASSERT_EQ(count(sent, pad("Wrestler " + std::to_string(i), 50)), 2u) << i;
  }
  const std::string fmt = ts.dir.read("scores.fmt");
  EXPECT_EQ(fmt.size(), 250u * 56 + 2);
  // Highest first: the first ranked line holds a score of 16.
  const std::string ranked = rankedPart(sent);
  EXPECT_NE(ranked.find(at(3, 51) + colour("[1;36;") + " 16"), std::string::npos);
}

}  // namespace
}  // namespace grapplon::testing
