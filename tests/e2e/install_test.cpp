// The door as a sysop installs it: cmake --install into a prefix, --setup of a game
// directory from the installed files, and a local session started there.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/door_process.h"
#include "platform/version.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit status and what it printed.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Install, InstalledDoorPreparesAGameDirectoryAndStartsALocalSessionThere) {
  TempDir prefix;
  auto [rc, log] = run("cmake --install '" + std::string(GRAPPLON_BUILD_DIR) + "' --prefix '" + prefix.path().string() + "'");
  ASSERT_EQ(rc, 0) << log;
  const fs::path door = prefix / "bin" / "grapplon";
  ASSERT_TRUE(fs::exists(door));
  ASSERT_TRUE(fs::exists(prefix / "share" / "grapplon" / "screens" / "instruct.ans"));
  ASSERT_TRUE(fs::exists(prefix / "share" / "man" / "man6" / "grapplon.6.gz"));

  auto [vrc, version] = run("'" + door.string() + "' --version");
  EXPECT_EQ(vrc, 0);
  EXPECT_EQ(version, "grapplon " + std::string(platform::kVersion) + "\n") << "the version CMake builds";

  const fs::path game = prefix / "game";
  auto [src, setup] = run("'" + door.string() + "' --setup '" + game.string() + "'");
  ASSERT_EQ(src, 0) << setup;
  for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc", "door.cfg"})
    EXPECT_TRUE(fs::exists(game / name)) << name;

  DoorProcess session({.args = {"LOCAL"}, .dir = game, .env = {{"TERM", "xterm"}}, .program = door.string()});
  CallerEnd terminal(session.terminal());
  EXPECT_TRUE(terminal.expect("Grapplon", 15)) << terminal.all().size() << " bytes";
  session.signal(SIGTERM);  // the sysop's shutdown ends it as a hang-up would
  EXPECT_EQ(session.waitExit(5), 0);
}

}  // namespace
}  // namespace grapplon::testing
