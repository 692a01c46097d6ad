// A change set is all or nothing, and a keyed one exactly once: a process killed at any
// one of the system calls of a match's result leaves a roster on which, once the next
// node has opened it, either both wrestlers count the match or neither does; killed at
// any call of a league half, the half is counted once when its importer runs again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "roster/player_file.h"
#include "support/child_process.h"
#include "support/dies_at_call.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

// A node recording the match of Cy over Ann on the roster args[0], killed at its call
// args[1]: exit code 0 when it died there, 1 when it finished first.
GRAPPLON_CHILD_ROLE(resultDiesAtCall) {
  DiesAtCall calls;
  PlayerFile f = PlayerFile::open(args[0], calls);
  calls.arm(std::stoi(args[1]));
  f.recordResults(3, Outcome::win, 1, Outcome::loss);
  return 1;
}

// The league's importer applying Bob's half of match 3-77, killed at its call args[1].
GRAPPLON_CHILD_ROLE(leagueHalfDiesAtCall) {
  DiesAtCall calls;
  PlayerFile f = PlayerFile::open(args[0], calls);
  calls.arm(std::stoi(args[1]));
  f.applyChanges("3-77", {{2, Outcome::loss, "Bob"}});
  return 1;
}

// A node recording Ann's loss to Bob, killed after the first record's write: exit code 0
// when it died there.
GRAPPLON_CHILD_ROLE(resultDiesAtSecondRecord) {
  struct DiesAtSecondRecord final : platform::SystemCalls {
    int pwrites = 0;
    ssize_t pwrite(int fd, const void* d, size_t n, off_t at) override {
      if (n == 180 && ++pwrites == 2) dieNow(0);
      return SystemCalls::pwrite(fd, d, n, at);
    }
  } calls;
  PlayerFile f = PlayerFile::open(args[0], calls);
  f.recordResults(1, Outcome::loss, 2, Outcome::win);
  return 1;
}

TEST(AtomicResults, AKillAtAnyCallLeavesBothSidesCountedOrNeither) {
  TempDir dir;
  const auto path = dir / "player.dat";
  const auto journal = dir / roster::kJournalFileName;
  const auto fresh = [&] {
    writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B"), wrestler("Cy", "C")});
    std::filesystem::remove(journal);
  };
  fresh();
  const std::string before = fileBytes(path);
  bool sawHalf = false, finished = false;
  int kills = 0;
  for (int k = 1; !finished && k < 200; ++k) {
    fresh();
    const int code = startChild("resultDiesAtCall", {path.string(), std::to_string(k)}).exitCode();
    ASSERT_TRUE(code == 0 || code == 1) << code;
    finished = code == 1;
    kills += !finished;

    // What the kill left on the disk, before any node has looked at it.
    const std::string left = fileBytes(path);
    const bool firstDone = left.substr(360, 180) != before.substr(360, 180);
    const bool secondDone = left.substr(0, 180) != before.substr(0, 180);
    sawHalf = sawHalf || firstDone != secondDone;

    PlayerFile g = PlayerFile::open(path);
    const auto cy = g.readRecord(3), ann = g.readRecord(1);
    const bool won = roster::readCount(cy.wins) == 1, lost = roster::readCount(ann.losses) == 1;
    EXPECT_EQ(won, lost) << "killed at call " << k;
    if (finished) {
      EXPECT_TRUE(won && lost);
    }
    EXPECT_EQ(roster::readCount(cy.score), won ? 1 : 0) << k;
    EXPECT_EQ(roster::readCount(ann.score), lost ? -1 : 0) << k;
    EXPECT_EQ(fileBytes(path).substr(180, 180), before.substr(180, 180)) << "the record between is untouched";
    EXPECT_EQ(std::filesystem::file_size(path), before.size());
    EXPECT_EQ(std::filesystem::exists(journal) ? std::filesystem::file_size(journal) : 0u, 0u)
        << "the next opener settles the journal; " << k;
  }
  EXPECT_TRUE(finished);
  EXPECT_GE(kills, 8);
  EXPECT_TRUE(sawHalf) << "some kill fell between the two records' writes, and was mended";
}

TEST(AtomicResults, AKillAtAnyCallOfALeagueHalfLeavesItCountedOnceWhenImportedAgain) {
  TempDir dir;
  const auto path = dir / "player.dat";
  bool finished = false;
  int kills = 0;
  for (int k = 1; !finished && k < 200; ++k) {
    writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
    std::filesystem::remove(dir / roster::kJournalFileName);
    std::filesystem::remove(dir / roster::kDoneFileName);
    const int code = startChild("leagueHalfDiesAtCall", {path.string(), std::to_string(k)}).exitCode();
    ASSERT_TRUE(code == 0 || code == 1) << code;
    finished = code == 1;
    kills += !finished;
    // The importer's next run offers the same half again.
    PlayerFile g = PlayerFile::open(path);
    const auto again = g.applyChanges("3-77", {{2, Outcome::loss, "Bob"}}).applied;
    EXPECT_EQ(roster::readCount(g.readRecord(2).losses), 1) << "killed at call " << k;
    EXPECT_EQ(roster::readCount(g.readRecord(2).score), -1) << k;
    EXPECT_EQ(roster::readCount(g.readRecord(1).losses), 0) << k;
    if (finished) {
      EXPECT_EQ(again, PlayerFile::Applied::alreadyApplied);
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_GE(kills, 8);
}

// A result begun by a node that was killed is finished by the next result any node
// records, before its own.
TEST(AtomicResults, TheNextResultFinishesOneLeftHalfDone) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
  {
    // Killed after the first record's write: the journal and Ann's loss are on the disk.
    EXPECT_EQ(startChild("resultDiesAtSecondRecord", {path.string()}).exitCode(), 0)
        << "the child was to die at the second record";
  }
  // A PlayerFile opened before the journal was left would not have settled it; the next
  // result settles it first.
  const std::string half = fileBytes(path);
  EXPECT_EQ(roster::readCount(half.substr(84, 4)), 1) << "Ann's loss was written";
  EXPECT_EQ(roster::readCount(half.substr(180 + 80, 4)), 0) << "Bob's win was not";
  PlayerFile f = PlayerFile::open(path);
  f.recordResults(2, Outcome::loss, 1, Outcome::win);
  const auto ann = f.readRecord(1), bob = f.readRecord(2);
  EXPECT_EQ(roster::readCount(ann.wins), 1);
  EXPECT_EQ(roster::readCount(ann.losses), 1);
  EXPECT_EQ(roster::readCount(bob.wins), 1);
  EXPECT_EQ(roster::readCount(bob.losses), 1);
}

}  // namespace
}  // namespace grapplon::testing
