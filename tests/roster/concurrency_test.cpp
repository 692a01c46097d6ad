// Several nodes on one roster, as separate processes: results and appends from all of
// them at once, and a compaction killed at each point on its way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

TEST(RosterNodes, ResultsAndAppendsFromEightNodesAreAllKept) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("WDPOP7", "The Bullet"), wrestler("GOUYQ5", "Universal Heart Throb")});
  constexpr int kNodes = 8, kResults = 200, kAppends = 50;

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<int> pids;
  for (int node = 0; node < kNodes; ++node) {
    pids.push_back(spawn([&, node] {
      ::close(gate[1]);
      char c;
      (void)::read(gate[0], &c, 1);
      for (int i = 0; i < kResults; ++i) {
        // Each node opens the roster for each piece of work, as the game does.
        PlayerFile f = PlayerFile::open(path);
        f.recordResult(1, i % 2 == 0 ? Outcome::win : Outcome::loss);  // 100 and 100
        f.recordResult(2, i % 5 < 3 ? Outcome::win : Outcome::loss);   // 120 and 80
        if (i % 4 == 0) {
          const int n =
              f.appendRecord(wrestler("node" + std::to_string(node) + "-" + std::to_string(i / 4), "New"));
          if (n < 3) return false;
        }
        if (f.findOwner("GOUYQ5") != 2) return false;
      }
      return true;
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (int pid : pids) EXPECT_TRUE(succeeded(pid));

  PlayerFile f = PlayerFile::open(path);
  ASSERT_EQ(f.recordCount(), 2 + kNodes * kAppends);
  EXPECT_EQ(fileBytes(path).size(), static_cast<size_t>(180 * (2 + kNodes * kAppends)));
  const auto bullet = f.readRecord(1), heart = f.readRecord(2);
  EXPECT_EQ(bullet.wins + bullet.losses + bullet.score, " 800 800 0  ");
  EXPECT_EQ(heart.wins + heart.losses + heart.score, " 960 640 320");

  const std::vector<std::string> all = owners(path);
  const std::set<std::string> added(all.begin() + 2, all.end());
  EXPECT_EQ(added.size(), static_cast<size_t>(kNodes * kAppends));  // 400 distinct records
  for (int node = 0; node < kNodes; ++node)
    for (int k = 0; k < kAppends; ++k)
      EXPECT_TRUE(added.count("node" + std::to_string(node) + "-" + std::to_string(k))) << node << "-" << k;
}

// The same caller creating a wrestler on eight nodes at the same moment: one record, and
// every node goes on with its number.
TEST(RosterNodes, EightNodesCreatingForOneCallerMakeOneWrestler) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("WDPOP7", "The Bullet"), wrestler("GOUYQ5", "Universal Heart Throb")});
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<int> pids;
  for (int node = 0; node < 8; ++node) {
    pids.push_back(spawn([&, node] {
      ::close(gate[1]);
      char c;
      (void)::read(gate[0], &c, 1);
      PlayerFile f = PlayerFile::open(path);
      return f.appendForOwner(wrestler("Joe Caller", "Node " + std::to_string(node))).recordNo == 3;
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (int pid : pids) EXPECT_TRUE(succeeded(pid));
  EXPECT_EQ(owners(path), (std::vector<std::string>{"WDPOP7", "GOUYQ5", "Joe Caller"}));
}

// A compaction killed at `stage` leaves the old roster or the new one, whole.
class KilledCompaction : public ::testing::TestWithParam<roster::CompactStage> {};

TEST_P(KilledCompaction, LeavesOneWholeRoster) {
  TempDir dir;
  const auto path = dir / "player.dat";
  std::vector<roster::WrestlerRecord> all, kept;
  for (int i = 0; i < 3000; ++i) {
    auto w = wrestler(i % 3 == 0 ? "Victim" : "Keeper " + std::to_string(i), "W" + std::to_string(i));
    all.push_back(w);
    if (i % 3 != 0) kept.push_back(w);
  }
  writeRoster(path, all);
  const std::string before = rosterBytes(all), after = rosterBytes(kept);

  const roster::CompactStage killAt = GetParam();
  const int pid = spawn([&] {
    roster::compactRoster(path, "VICTIM", [&](roster::CompactStage s) {
      if (s == killAt) ::raise(SIGKILL);
    });
    return true;
  });
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_EQ(fileBytes(path), killAt == roster::CompactStage::renamed ? after : before);
  // The dead editor's hold went with it: the roster opens, and the next delete finishes
  // the job and clears any scratch copy left behind.
  EXPECT_TRUE(roster::compactRoster(path, "victim"));
  EXPECT_EQ(fileBytes(path), after);
  EXPECT_FALSE(std::filesystem::exists(dir / "player.$$$"));
}

std::string stageName(const ::testing::TestParamInfo<roster::CompactStage>& info) {
  static const char* const names[] = {"locked", "scratchCreated", "halfWritten", "scratchWritten", "renamed"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryStage, KilledCompaction,
                         ::testing::Values(roster::CompactStage::locked, roster::CompactStage::scratchCreated,
                                           roster::CompactStage::halfWritten,
                                           roster::CompactStage::scratchWritten,
                                           roster::CompactStage::renamed),
                         stageName);

}  // namespace
}  // namespace grapplon::testing
