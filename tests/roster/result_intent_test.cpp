// A league result applied to a home record exactly once, whatever point the program
// applying it is killed at, and whoever writes the record next.
#include "roster/result_intent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using roster::Outcome;
using roster::PlayerFile;

struct Counts {
  int wins, losses, score;
  bool operator==(const Counts&) const = default;
};

Counts countsOf(const fs::path& path, int n) {
  const roster::WrestlerRecord r = PlayerFile::open(path).readRecord(n);
  return {roster::readCount(r.wins), roster::readCount(r.losses), roster::readCount(r.score)};
}

TEST(ResultIntent, AHalfIsCountedOnceHoweverItsApplierIsKilled) {
  // Killed after the intent and after the record write; then the next writer is the
  // importer again, a node recording a match, or the sysop's editor compacting.
  enum class Next { importAgain, nodeResult, compaction };
  for (auto stage : {PlayerFile::HalfStage::intentWritten, PlayerFile::HalfStage::recordWritten}) {
    for (Next next : {Next::importAgain, Next::nodeResult, Next::compaction}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(stage)) + "/" + std::to_string(static_cast<int>(next)));
      TempDir dir;
      const fs::path path = dir / "player.dat";
      fs::create_directories(dir / "league");
      writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
      const int child = spawn([&] {
        PlayerFile file = PlayerFile::open(path);
        file.applyRemoteHalf(2, "Bob", "3-77", Outcome::loss, [&](PlayerFile::HalfStage s) {
          if (s == stage) ::_exit(0);
        });
        return false;
      });
      ASSERT_TRUE(succeeded(child));
      ASSERT_TRUE(roster::readOpenIntent(dir / "league", 2));
      PlayerFile file = PlayerFile::open(path);
      Counts want{0, 1, -1};
      switch (next) {
        case Next::importAgain:
          EXPECT_EQ(file.applyRemoteHalf(2, "Bob", "3-77", Outcome::loss),
                    PlayerFile::HalfResult::alreadyApplied);
          break;
        case Next::nodeResult:
          file.recordResult(2, Outcome::win);
          want = {1, 1, 0};
          break;
        case Next::compaction:
          file.close();
          ASSERT_TRUE(roster::compactRoster(path, "Ann"));
          file = PlayerFile::open(path);
          break;
      }
      const int n = next == Next::compaction ? 1 : 2;
      EXPECT_EQ(countsOf(path, n), want);
      EXPECT_TRUE(roster::recordsWithOpenIntents(dir / "league").empty());
      EXPECT_TRUE(roster::halfApplied(dir / "league", "3-77"));
      EXPECT_EQ(file.applyRemoteHalf(n, "Bob", "3-77", Outcome::loss),
                PlayerFile::HalfResult::alreadyApplied);
      EXPECT_EQ(countsOf(path, n), want);
    }
  }
}

TEST(ResultIntent, AnIntentLeftOpenSurvivesAnotherRecordsHalfAppliedMeanwhile) {
  // The import applies a half to Bob and is killed after writing his record; a node,
  // which looked for open intents just before that, counts a half for Ann at the same
  // time, writing and removing its own intent. Bob's half is still counted once.
  TempDir dir;
  const fs::path path = dir / "player.dat";
  fs::create_directories(dir / "league");
  writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
  const int child = spawn([&] {
    PlayerFile file = PlayerFile::open(path);
    file.applyRemoteHalf(2, "Bob", "3-77", Outcome::loss, [&](PlayerFile::HalfStage s) {
      if (s == PlayerFile::HalfStage::recordWritten) ::_exit(0);
    });
    return false;
  });
  ASSERT_TRUE(succeeded(child));
  roster::ResultIntent ann{"local-5", 1, 0, 0, 1, 0};
  roster::writeIntent(dir / "league", ann);
  roster::markHalfApplied(dir / "league", "local-5");
  roster::clearIntent(dir / "league", 1);
  PlayerFile file = PlayerFile::open(path);
  EXPECT_EQ(file.applyRemoteHalf(2, "Bob", "3-77", Outcome::loss), PlayerFile::HalfResult::alreadyApplied);
  EXPECT_EQ(countsOf(path, 2), (Counts{0, 1, -1}));
}

TEST(ResultIntent, AHalfForAnotherOwnerOrATornIntentChangesNothing) {
  TempDir dir;
  const fs::path path = dir / "player.dat";
  fs::create_directories(dir / "league");
  writeRoster(path, {wrestler("Ann", "A")});
  PlayerFile file = PlayerFile::open(path);
  EXPECT_EQ(file.applyRemoteHalf(1, "Bob", "3-1", Outcome::win), PlayerFile::HalfResult::otherOwner);
  EXPECT_EQ(file.applyRemoteHalf(2, "Ann", "3-1", Outcome::win), PlayerFile::HalfResult::otherOwner);
  // An intent cut off while it was written never reached the record.
  dir.write("league/intent-1.dat", "3-2 1 0 0 1");
  EXPECT_FALSE(roster::readOpenIntent(dir / "league", 1));
  file.recordResult(1, Outcome::win);
  EXPECT_EQ(countsOf(path, 1), (Counts{1, 0, 1}));
  EXPECT_TRUE(roster::recordsWithOpenIntents(dir / "league").empty());
  // A list of applied matches whose last line was cut off takes the next one whole.
  dir.write("league/halves.dat", "3-5\n3-6");
  EXPECT_EQ(file.applyRemoteHalf(1, "Ann", "3-6", Outcome::win), PlayerFile::HalfResult::applied);
  EXPECT_TRUE(roster::halfApplied(dir / "league", "3-6")) << dir.read("league/halves.dat");
  EXPECT_EQ(countsOf(path, 1), (Counts{2, 0, 2}));
}

}  // namespace
}  // namespace grapplon::testing
