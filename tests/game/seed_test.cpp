// Seeding a game directory without a roster with the two computer wrestlers.
#include "game/roster_seeding.h"

#include <gtest/gtest.h>

#include "platform/text_screen.h"
#include "roster/player_file.h"
#include "support/child_process.h"
#include "support/roster_files.h"
#include "support/roster_bytes.h"
#include "support/test_session.h"

namespace grapplon::testing {
namespace {

// player.dat as a fresh game directory must hold it, byte for byte.
std::string expectedSeededRoster() { return rawRecordBytes(theBullet()) + rawRecordBytes(heartThrob()); }

TEST(SeedRoster, AnEmptyDirectoryGetsTheTwoComputerWrestlersExactly) {
  TestSession s;
  EXPECT_TRUE(game::seedRoster(s.ctx));
  const std::string bytes = fileBytes(s.dir / "player.dat");
  EXPECT_EQ(bytes.size(), 360u);
  EXPECT_EQ(bytes, expectedSeededRoster());

  // The sysop is told, in cyan, on the local screen only.
  EXPECT_EQ(s.screenText(1), "Initializing Artificial Intelligent Wrestlers...");
  EXPECT_EQ(s.console.screen().cell(1, 1).attr, platform::textAttribute(3, 0));
  EXPECT_EQ(s.line.sent().find("Initializing"), std::string::npos);
  EXPECT_NE(s.line.sent(), "");  // the caller's screen was cleared
  // Nothing but the roster is left in the directory.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(s.dir.path())) ++files;
  EXPECT_EQ(files, 1);

  // The built-in owners are found as callers.
  roster::PlayerFile f = roster::PlayerFile::open(s.dir / "player.dat");
  EXPECT_EQ(f.findOwner("WDPOP7"), 1);
  EXPECT_EQ(f.findOwner("GOUYQ5"), 2);
}

TEST(SeedRoster, AnyExistingRosterIsLeftAlone) {
  for (const char* name : {"player.dat", "PLAYER.DAT", "Player.Dat"}) {
    TestSession s;
    s.dir.write(name, "");  // even an empty one
    EXPECT_FALSE(game::seedRoster(s.ctx)) << name;
    EXPECT_EQ(s.dir.read(name), "") << name;
    EXPECT_EQ(s.screenText(1), "") << name;
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(s.dir.path())) ++files;
    EXPECT_EQ(files, 1) << name << ": no roster is made beside it";
  }
}

// A node starting in the game directory args[0] once the gate args[1] opens: exit code 0
// when it was the one that seeded the roster.
GRAPPLON_CHILD_ROLE(seedingNode) {
  TestSession s;
  s.ctx.gameDir = args[0];
  StartGate::pass(args[1]);
  return game::seedRoster(s.ctx) ? 0 : 1;
}

TEST(SeedRoster, NodesStartingTogetherSeedOnce) {
  TestSession shared;
  TempDir gates;
  StartGate gate(gates / "gate");  // all start at once when it opens
  std::vector<Child> nodes;
  for (int node = 0; node < 8; ++node)
    nodes.push_back(startChild("seedingNode", {shared.dir.path().string(), gate.file().string()}));
  gate.open();
  int seeded = 0;
  for (Child& node : nodes) seeded += node.succeeded() ? 1 : 0;
  EXPECT_EQ(seeded, 1);
  EXPECT_EQ(fileBytes(shared.dir / "player.dat"), expectedSeededRoster());
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(shared.dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace grapplon::testing
