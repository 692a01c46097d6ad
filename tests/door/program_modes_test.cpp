#include "door/program_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // open.asc is not in this list, since the sysop's own text stays and need not equal the shared
  // copy.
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
  // A plain file stands where a parent directory is needed, so creating "game" below it fails
  // whatever rights the tests run with.
  dir.write("file", "x");
  std::ostringstream out;
  EXPECT_EQ(setupGameDirectory(dir / "file" / "game", out), 1);
  EXPECT_NE(out.str().find("cannot create"), std::string::npos);
}

constexpr Host kHosts[] = {Host::generic, Host::wwiv, Host::synchronet, Host::enigma, Host::mystic};

// What --setup HOST prints is what the guide's section for that host shows, with the
// guide's paths: the sysop reads one text in both places.
TEST(DoorSetup, EachHostsTextIsTheGuidesSection) {
  const std::string guide = testing::TempDir::readFile(std::string(GRAPPLON_SOURCE_DIR) + "/docs/sysop-guide.md");
  for (Host host : kHosts) {
    const HostSetup setup = hostSetup(host, "/srv/bbs/doors/grapplon", "/usr/local/bin/grapplon");
    EXPECT_NE(guide.find("```\n" + setup.instructions + "```\n"), std::string::npos)
        << hostName(host) << "'s text is not in the guide:\n" << setup.instructions;
    EXPECT_EQ(hostNamed(hostName(host)), host);
  }
  EXPECT_EQ(hostNamed("ENiGMA"), Host::enigma);
  EXPECT_FALSE(hostNamed("maximus"));
}

// Every host's configurations are written, an existing one is kept, and the text that
// was printed is kept too; the command lines name the configurations written.
TEST(DoorSetup, WritesTheHostsConfigurationsAndKeepsWhatIsThere) {
  for (Host host : kHosts) {
    SCOPED_TRACE(hostName(host));
    testing::TempDir dir;
    dir.write("door.cfg", "the sysop's own\n");
    std::ostringstream out;
    ASSERT_EQ(setupGameDirectory(host, dir.path(), "/opt/bin/grapplon", out), 0) << out.str();
    const HostSetup setup = hostSetup(host, dir.path(), "/opt/bin/grapplon");
    EXPECT_EQ(dir.read("door.cfg"), "the sysop's own\n");
    for (const SetupFile& f : setup.files) {
      if (f.name != "door.cfg") {
        EXPECT_EQ(dir.read(f.name), f.content) << f.name;
      }
      EXPECT_NE(out.str().find((f.name == "door.cfg" ? "Kept " : "Wrote ") + (dir / f.name).string()),
                std::string::npos)
          << out.str();
    }
    for (const HostCommandLine& line : setup.commandLines) {
      const bool named = std::any_of(setup.files.begin(), setup.files.end(),
                                     [&](const SetupFile& f) { return f.name == line.args.front(); });
      EXPECT_TRUE(named || (host == Host::generic && line.args.front() == "door.cfg")) << line.label;
    }
    EXPECT_TRUE(out.str().ends_with(setup.instructions)) << out.str();
    if (host != Host::generic) {
      EXPECT_EQ(dir.read("setup-" + std::string(hostName(host)) + ".txt"), setup.instructions);
    }
  }
}

// WWIV's chain editor cuts a command line at 79 characters: --setup wwiv says so, and
// what to do, when the game directory's path makes the line longer.
TEST(DoorSetup, WwivIsToldWhenTheChainLineIsTooLong) {
  // 79 characters with this game directory, 80 with one letter more.
  const std::string fits = hostSetup(Host::wwiv, "/srv/bbs/doors/grapplon2", "/usr/local/bin/grapplon").instructions;
  EXPECT_EQ(fits.find("characters long"), std::string::npos) << fits;
  const HostSetup longer = hostSetup(Host::wwiv, "/srv/bbs/doors/grapplon23", "/usr/local/bin/grapplon");
  EXPECT_NE(longer.instructions.find("That command line is 80 characters long, and WWIV's chain editor takes 79:\n"
                                     "give the game directory a shorter path"),
            std::string::npos)
      << longer.instructions;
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
                           "/DROPFILE:", "/GAMEDIR:", "/UTF8", "/LEAN", "/NOLEAN", "/SHELL", "/CONSOLE", "/FD",
                           "/IDLE:", "%IRQ%", "--setup", "--monitor", "--league", "--bulletin", "--help", "--version"}) {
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
