// Several nodes on one roster, as separate processes: results and appends from all of
// them at once, and a compaction killed at each point on its way.
#include <gtest/gtest.h>

#include <set>

#include "roster/player_file.h"
#include "support/child_process.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

constexpr int kResults = 200;

// A node on the roster args[0] (node number args[1]), once the gate args[2] opens: 200
// results each for records 1 and 2, and an append every fourth.
GRAPPLON_CHILD_ROLE(resultsAndAppends) {
  const std::string path = args[0];
  const int node = std::stoi(args[1]);
  StartGate::pass(args[2]);
  for (int i = 0; i < kResults; ++i) {
    // Each node opens the roster for each piece of work, as the game does.
    PlayerFile f = PlayerFile::open(path);
    f.recordResult(1, i % 2 == 0 ? Outcome::win : Outcome::loss);  // 100 and 100
    f.recordResult(2, i % 5 < 3 ? Outcome::win : Outcome::loss);   // 120 and 80
    if (i % 4 == 0) {
      const int n = f.appendRecord(wrestler("node" + std::to_string(node) + "-" + std::to_string(i / 4), "New"));
      if (n < 3) return 1;
    }
    if (f.findOwner("GOUYQ5") != 2) return 1;
  }
  return 0;
}

// The caller Joe creating a wrestler on node args[1], once the gate args[2] opens.
GRAPPLON_CHILD_ROLE(createForJoe) {
  StartGate::pass(args[2]);
  PlayerFile f = PlayerFile::open(args[0]);
  return f.appendForOwner(wrestler("Joe Caller", "Node " + args[1])).recordNo == 3 ? 0 : 1;
}

// What a compaction killed at a stage exits with.
constexpr int kKilled = 9;

// The sysop's editor deleting VICTIM from the roster args[0], killed at stage args[1].
GRAPPLON_CHILD_ROLE(compactionKilled) {
  const auto killAt = static_cast<roster::CompactStage>(std::stoi(args[1]));
  roster::compactRoster(args[0], "VICTIM", [&](roster::CompactStage s) {
    if (s == killAt) dieNow(kKilled);
  });
  return 0;
}

TEST(RosterNodes, ResultsAndAppendsFromEightNodesAreAllKept) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("WDPOP7", "The Bullet"), wrestler("GOUYQ5", "Universal Heart Throb")});
  constexpr int kNodes = 8, kAppends = 50;

  StartGate gate(dir / "gate");
  std::vector<Child> nodes;
  for (int node = 0; node < kNodes; ++node)
    nodes.push_back(startChild("resultsAndAppends", {path.string(), std::to_string(node), gate.file().string()}));
  gate.open();
  for (Child& node : nodes) EXPECT_TRUE(node.succeeded());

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
  StartGate gate(dir / "gate");
  std::vector<Child> nodes;
  for (int node = 0; node < 8; ++node)
    nodes.push_back(startChild("createForJoe", {path.string(), std::to_string(node), gate.file().string()}));
  gate.open();
  for (Child& node : nodes) EXPECT_TRUE(node.succeeded());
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
  Child editor = startChild("compactionKilled", {path.string(), std::to_string(static_cast<int>(killAt))});
  ASSERT_EQ(editor.exitCode(), kKilled);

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
