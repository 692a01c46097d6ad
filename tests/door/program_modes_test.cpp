#include "door/program_modes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/version.h"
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

// The sysop learns the command line from --help, grapplon(6) and the sysop guide: every
// word the door takes is in all three, and the version they name is the program's.
TEST(Documentation, EverySwitchIsInTheHelpTheManualAndTheGuide) {
  const std::string source = GRAPPLON_SOURCE_DIR;
  const std::string manual = testing::TempDir::readFile(source + "/docs/grapplon.6");
  const std::string guide = testing::TempDir::readFile(source + "/docs/sysop-guide.md");
  const std::string help = usageText();
  // The manual writes a hyphen in an option as "\-".
  auto inManual = [&](std::string word) {
    for (size_t at = word.find('-'); at != std::string::npos; at = word.find('-', at + 2)) word.insert(at, "\\");
    return manual.find(word) != std::string::npos;
  };
  for (const char* word : {"LOCAL", "EDITOR", "/STDIO", "/TELNET", "/NOTELNET", "/CONNECT:", "/NODE:",
                           "/DROPFILE:", "/UTF8", "/LEAN", "/NOLEAN", "/SHELL", "/CONSOLE", "/FD", "/IDLE:",
                           "%IRQ%", "--setup", "--monitor", "--league", "--bulletin", "--help", "--version"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word << " in --help";
    EXPECT_TRUE(inManual(word)) << word << " in grapplon.6";
    EXPECT_NE(guide.find(word), std::string::npos) << word << " in the sysop guide";
  }
  const std::string version(platform::kVersion);
  EXPECT_NE(manual.find("\"grapplon " + version + "\""), std::string::npos);
  EXPECT_NE(guide.find("(\"" + version + "\")"), std::string::npos);
  EXPECT_EQ(versionText(), "grapplon " + version + "\n");
}

}  // namespace
}  // namespace grapplon::door
