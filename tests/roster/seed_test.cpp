// Seeding a game directory without a roster with the two computer wrestlers.
#include "roster/seed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/text_screen.h"
#include "roster/player_file.h"
#include "roster_files.h"
#include "support/test_session.h"

namespace grapplon::testing {
namespace {

// player.dat as a fresh game directory must hold it, byte for byte.
std::string expectedSeededRoster() {
  std::string out;
  // Record 1.
  putPadded(out, "WDPOP7", 30);
  putPadded(out, "The Bullet", 50);
  out += "0   0   0   ";
  putLe16(out, 2);
  putLe16(out, 3);
  putPadded(out, "You Red Neck Hicks Shut Up!!", 30);
  putPadded(out, "I'm gonna kick your butt boy!", 30);
  for (int m = 1; m <= 10; ++m) putLe16(out, m);
  putLe16(out, 75);
  putLe16(out, 25);
  // Record 2.
  putPadded(out, "GOUYQ5", 30);
  putPadded(out, "Universal Heart Throb", 50);
  out += "0   0   0   ";
  putLe16(out, 1);
  putLe16(out, 1);
  putPadded(out, "Get Out Of My Face You Idiots!!", 30);
  putPadded(out, "You're Going Down !", 30);
  for (int m = 10; m >= 1; --m) putLe16(out, m);
  putLe16(out, 25);
  putLe16(out, 75);
  return out;
}

TEST(SeedRoster, AnEmptyDirectoryGetsTheTwoComputerWrestlersExactly) {
  TestSession s;
  EXPECT_TRUE(roster::seedRoster(s.ctx));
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
    EXPECT_FALSE(roster::seedRoster(s.ctx)) << name;
    EXPECT_EQ(s.dir.read(name), "") << name;
    EXPECT_EQ(s.screenText(1), "") << name;
    EXPECT_EQ(std::filesystem::exists(s.dir / "player.dat"), std::string_view(name) == "player.dat");
  }
}

TEST(SeedRoster, NodesStartingTogetherSeedOnce) {
  TestSession shared;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<int> pids;
  for (int node = 0; node < 8; ++node) {
    pids.push_back(spawn([&] {
      ::close(gate[1]);
      char c;
      (void)::read(gate[0], &c, 1);  // all start at once when the gate closes
      TestSession s;
      s.ctx.gameDir = shared.dir.path();
      return roster::seedRoster(s.ctx);
    }));
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int seeded = 0;
  for (int pid : pids) seeded += succeeded(pid) ? 1 : 0;
  EXPECT_EQ(seeded, 1);
  EXPECT_EQ(fileBytes(shared.dir / "player.dat"), expectedSeededRoster());
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(shared.dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace grapplon::testing
