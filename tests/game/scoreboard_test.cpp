// The scoreboard as the caller sees it and as it leaves scores.fmt: the file's lines, the
// ranked order (ties included), the pauses every 22 lines, and rosters of any size.
#include "game/scoreboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <random>

#include "door/door_fixture.h"
#include "platform/files.h"
#include "platform/locked_file.h"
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
  game::RosterState state;

  // Lays down the roster and answers every pause with ENTER.
  std::string show(const std::vector<RawRecord>& records, int pauses) {
    writeRawRoster(ts.dir / "player.dat", records);
    for (int i = 0; i < pauses; ++i) ts.line.answer(kPause, "\r");
    game::showScoreboard(ts.ctx, state);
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
  // Another node reading it meanwhile, as the door's nodes open files (which on Windows
  // lets the file be replaced under them).
  const auto reader = platform::LockedFile::open(ts.dir / "scores.fmt", platform::LockedFile::Access::read);
  show({rawWrestler("A", "New Blood", " 1  ")}, 2);
  std::string seen(old.size(), '\0');
  reader.readExactly(seen.data(), seen.size(), 0);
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
    game::RosterState st;
    game::showScoreboard(s.ctx, st);
    std::vector<std::string> want;
    for (const auto& n : c.order) want.push_back("Wrestler " + n);
    EXPECT_EQ(rankedOrder(s.line.sent(), names), want);
  }
}

// 23 wrestlers: a pause once a page is full (20 ranked, 19 listed) and one more at the
// end of each screen.
TEST_F(ScoreboardTest, PausesOnceAPageIsFullAndAtTheEnd) {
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
  // In roster order, the first pause falls between the 19th and the 20th wrestler.
  const size_t pause = listing.find(kPause);
  EXPECT_LT(listing.find(pad("Wrestler 19", 50)), pause);
  EXPECT_GT(listing.find(pad("Wrestler 20", 50)), pause);
  EXPECT_GT(listing.rfind(kPause), listing.find(pad("Wrestler 23", 50)));
  // On the ranked screen 20 lines come before the first pause.
  const std::string firstPage = ranked.substr(0, ranked.find(kPause));
  size_t names = 0;
  for (int i = 1; i <= 23; ++i)
    names += firstPage.find(pad("Wrestler " + std::to_string(i), 50)) != std::string::npos;
  EXPECT_EQ(names, 20u);
}

// What the caller's terminal shows at each pause, on 24 and on 25 rows: the page's
// heading at the top, a whole page of entries under it, the pause on row 23, nothing
// scrolled away.
TEST(ScoreboardPages, EveryPageShowsItsHeadingAndAFullPageAboveItsPause) {
  constexpr int kWrestlers = 45;
  for (const int rows : {24, 25, 50}) {
    TestSession s;
    std::vector<RawRecord> records;
    // Wrestler i scores i: the ranked screen lists them from 45 down.
    for (int i = 1; i <= kWrestlers; ++i)
      records.push_back(rawWrestler("o", "Wrestler " + std::to_string(i), " " + std::to_string(i)));
    writeRawRoster(s.dir / "player.dat", records);
    for (int i = 0; i < 6; ++i) s.line.answer(kPause, "\r");
    game::RosterState st;
    game::showScoreboard(s.ctx, st);
    const std::string sent = s.line.sent();
    ASSERT_EQ(count(sent, kPause), 6u);

    // The screen as it stands while the caller is asked for the k-th ENTER.
    auto atPause = [&](size_t k) {
      size_t at = 0;
      for (size_t i = 0; i < k; ++i) at = sent.find(kPause, at) + 1;
      auto screen = std::make_unique<VtermScreen>(rows, 80);
      screen->feed(sent.substr(0, sent.find("\x1b[0m", at) + 4));
      return screen;
    };
    struct Page {
      size_t pause;
      bool ranked;
      int first, last;  // the wrestlers shown, in the order shown
    };
    const Page pages[] = {{1, true, 45, 26}, {2, true, 25, 6}, {3, true, 5, 1},
                          {4, false, 1, 19}, {5, false, 20, 38}, {6, false, 39, 45}};
    for (const Page& p : pages) {
      SCOPED_TRACE(std::to_string(rows) + " rows, pause " + std::to_string(p.pause));
      const auto screen = atPause(p.pause);
      int row;
      if (p.ranked) {
        EXPECT_EQ(screen->row(1), "  Wrestler                                       SCORE");
        EXPECT_EQ(screen->row(2), " " + std::string(70, '-'));
        row = 3;
      } else {
        EXPECT_EQ(screen->row(1), kSecondHeading);
        EXPECT_EQ(screen->row(2), std::string(74, '='));
        EXPECT_EQ(screen->row(3), "");
        row = 4;
      }
      const int step = p.first <= p.last ? 1 : -1;
      for (int w = p.first; w != p.last + step; w += step, ++row) {
        const std::string name = pad("Wrestler " + std::to_string(w), 50);
        EXPECT_EQ(screen->row(row), p.ranked ? name + " " + std::to_string(w) : name + "0   0") << row;
      }
      for (; row <= 22; ++row) EXPECT_EQ(screen->row(row), "") << row;
      EXPECT_NE(screen->row(23).find("Press <ENTER> to Continue"), std::string::npos) << screen->row(23);
      for (int r = 24; r <= rows; ++r) EXPECT_EQ(screen->row(r), "") << r;
    }
  }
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
  // 250 lines: 12 full ranked pages of 20 and 13 listed pages of 19, and a last pause on
  // each screen.
  const std::string sent = show(records, 27);
  EXPECT_EQ(count(sent, kPause), 27u);
  for (int i = 1; i <= 250; ++i) {
    ASSERT_EQ(count(sent, pad("Wrestler " + std::to_string(i), 50)), 2u) << i;
  }
  const std::string fmt = ts.dir.read("scores.fmt");
  EXPECT_EQ(fmt.size(), 250u * 56 + 2);
  // Highest first: the first ranked line holds a score of 16.
  const std::string ranked = rankedPart(sent);
  EXPECT_NE(ranked.find(at(3, 51) + colour("[1;36;") + " 16"), std::string::npos);
}

// Records whose owner and name are both blank (blanks or NUL bytes) are no wrestlers:
// neither scores.fmt nor either screen lists them, and a gigabyte of sparse roster costs
// no pages. The records behind them keep their place.
TEST_F(ScoreboardTest, EmptySlotsAndTheHolesOfASparseRosterAreNotListed) {
  const auto path = ts.dir / "player.dat";
  RawRecord blank = rawWrestler("", "", "    ");
  writeRawRoster(path, {rawWrestler("A", "Ann", " 2  "), blank, rawWrestler("B", "Bo", " 1  ")});
  {
    // A hole of about a gigabyte, then one more wrestler.
    const auto file = platform::LockedFile::open(path, platform::LockedFile::Access::readWrite);
    const off_t hole = off_t{5'900'000} * 180;
    file.truncate(hole);
    const std::string last = rawRecordBytes(rawWrestler("C", "Cy", " 3  "));
    file.writeExactly(last.data(), last.size(), hole);
  }
  for (int i = 0; i < 2; ++i) ts.line.answer(kPause, "\r");
  game::showScoreboard(ts.ctx, state);
  const std::string sent = ts.line.sent();
  EXPECT_EQ(count(sent, kPause), 2u) << "one pause at the end of each screen, no page full";
  EXPECT_EQ(ts.dir.read("scores.fmt"),
            pad("Ann", 50) + " 2  \r\n" + pad("Bo", 50) + " 1  \r\n" + pad("Cy", 50) + " 3  \r\n\r\n");
  EXPECT_EQ(rankedOrder(sent, {"Ann", "Bo", "Cy"}), (std::vector<std::string>{"Cy", "Ann", "Bo"}));
  VtermScreen listing;
  listing.feed(sent.substr(sent.rfind("\x1b[2J")));
  EXPECT_EQ(listing.row(4), pad("Ann", 50) + "0   0");
  EXPECT_EQ(listing.row(5), pad("Bo", 50) + "0   0");
  EXPECT_EQ(listing.row(6), pad("Cy", 50) + "0   0");
  EXPECT_EQ(listing.row(7), "");
  EXPECT_EQ(state.currentRecordNo, 5'900'001) << "the last wrestler keeps its number";
}

// A line that hangs up at its n-th look: the carrier watch sees it go at that moment.
class LineLostAtLook final : public platform::Transport {
 public:
  explicit LineLostAtLook(std::string& sent) : sent_(sent) {}
  int looks = 0;
  int lostAt = 0;  // 0: never
  bool open() override { return open_ = true; }
  void purge() override {}
  bool waiting() override { return false; }
  int read() override { return -1; }
  void send(std::string_view bytes) override { sent_ += bytes; }
  bool carrierLost() override { return lostAt != 0 && ++looks >= lostAt; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }

 private:
  std::string& sent_;
  bool open_ = false;
};

// A hang-up while the roster is read, while scores.fmt is replaced, while the ranking is
// sorted or when the first page goes out ends the session there, with the drop file
// written back; scores.fmt is the old one or the new one, whole, and no scratch file is
// left behind.
TEST(ScoreboardHangUp, EndsTheSessionAtEveryStageOfALongScoreboard) {
  constexpr int kWrestlers = 20000;
  std::vector<RawRecord> records;
  std::mt19937 rng(5);
  for (int i = 0; i < kWrestlers; ++i)
    records.push_back(rawWrestler("o" + std::to_string(i), "W" + std::to_string(i),
                                  " " + std::to_string(std::uniform_int_distribution<int>(0, 4)(rng))));
  const std::string oldScores = pad("Old", 50) + " 1  \r\n\r\n";
  struct Case {
    int lostAt;
    bool newScores;    // scores.fmt already replaced
    bool sentNothing;  // not one byte of the ranked screen sent
  };
  // Looks 1 and 2 fall in the roster's read (every 8192 records), 3 just before the
  // rename, 4 in the sort of the first page, 40 once its first lines are going out.
  for (const Case c : {Case{1, false, true}, Case{3, false, true}, Case{4, true, true}, Case{40, true, false}}) {
    SCOPED_TRACE("hang-up at look " + std::to_string(c.lostAt));
    TestSession s;
    s.dir.write("DOOR.SYS", doorSysText());
    s.dir.write("door.cfg", doorConfig((s.dir / "DOOR.SYS").string()));
    std::optional<platform::LineRequest> request;
    std::string sent;
    auto line = std::make_unique<LineLostAtLook>(sent);
    LineLostAtLook& l = *line;
    s.ctx.makeLine = [&](const platform::LineRequest&) { return std::move(line); };
    s.ctx.switches = door::parseCommandLine("door.cfg", s.env);
    door::doorStartUp(s.ctx);
    const std::string dropBefore = s.dir.read("DOOR.SYS");
    s.clock.advance(5 * 60);
    writeRawRoster(s.dir / "player.dat", records);
    s.dir.write("scores.fmt", oldScores);
    sent.clear();
    l.lostAt = c.lostAt;
    game::RosterState st;
    EXPECT_EQ(sessionEndOf([&] { game::showScoreboard(s.ctx, st); }), 0);
    EXPECT_EQ(l.looks, c.lostAt) << "the session ended at the look that saw the hang-up";
    EXPECT_NE(s.dir.read("DOOR.SYS"), dropBefore) << "the drop file goes back to the BBS";
    EXPECT_FALSE(platform::fileExists(s.dir / "GTHOLD.ERR"));
    const std::string scores = s.dir.read("scores.fmt");
    if (c.newScores) {
      EXPECT_EQ(scores.size(), kWrestlers * 56u + 2);
    } else {
      EXPECT_EQ(scores, oldScores);
    }
    EXPECT_EQ(sent.find("SCORE") == std::string::npos, c.sentNothing);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.path())) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, 5u) << "DOOR.SYS, door.cfg, node1.lock, player.dat and scores.fmt, no scratch file";
  }
}

}  // namespace
}  // namespace grapplon::testing
