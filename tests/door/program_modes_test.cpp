#include "door/program_modes.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"

namespace grapplon::door {
namespace {

TEST(SetupGameDirectory, CopiesTheScreensAndASampleConfigurationAndLeavesTheRosterAlone) {
  testing::TempDir dir;
  dir.write("player.dat", std::string(360, 'R'));
  dir.write("open.asc", "the sysop's own opening screen\r\n");
  std::ostringstream out;
  ASSERT_EQ(setupGameDirectory(dir.path(), out), 0) << out.str();
  EXPECT_EQ(dir.read("player.dat"), std::string(360, 'R'));
  EXPECT_EQ(dir.read("open.asc"), "the sysop's own opening screen\r\n");
  for (const char* name : {"open.ans", "instruct.ans", "instruct.asc"})
    EXPECT_EQ(dir.read(name), testing::TempDir::readFile(findSharedData().screens / name)) << name;
  EXPECT_FALSE(dir.read("door.cfg").empty());
}

TEST(SetupGameDirectory, MakesTheDirectoryWhenItIsMissing) {
  testing::TempDir dir;
  std::ostringstream out;
  ASSERT_EQ(setupGameDirectory(dir / "new" / "game", out), 0) << out.str();
  EXPECT_TRUE(std::filesystem::exists(dir / "new" / "game" / "instruct.asc"));
}

TEST(SetupGameDirectory, SaysSoWhenTheDirectoryCannotBeMade) {
  testing::TempDir dir;
  dir.write("file", "x");
  std::ostringstream out;
  EXPECT_EQ(setupGameDirectory(dir / "file" / "game", out), 1);
  EXPECT_NE(out.str().find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace grapplon::door
