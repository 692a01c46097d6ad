// The roster on POSIX file systems: its file mode, and letter case in its name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/errors.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

TEST(CompactRoster, KeepsTheRostersMode) {
  TempDir dir;
  const std::filesystem::path path = dir / "player.dat";
  writeRoster(path, {wrestler("Alice", "A1"), wrestler("Bob", "B1")});
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(roster::compactRoster(path, "Bob"));
  EXPECT_EQ(owners(path), std::vector<std::string>{"Alice"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// On a file system that tells letter cases apart, the roster named in capitals is used
// as it stands: no second roster in small letters is made beside it.
TEST(PlayerFile, ARosterNamedInCapitalsMakesNoSecondRoster) {
  TempDir dir;
  writeRoster(dir / "PLAYER.DAT", {wrestler("A", "Alpha")});
  roster::PlayerFile f = roster::PlayerFile::open(dir / "player.dat");
  EXPECT_EQ(f.appendRecord(wrestler("B", "Beta")), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "player.dat"));
  EXPECT_EQ(owners(dir / "PLAYER.DAT"), (std::vector<std::string>{"A", "B"}));
}

// A roster deleted from under an open file is an error, not a silent write to nowhere.
// (Windows keeps a deleted file's name while it is open and marks it delete-pending,
// which the door takes as deleted too; Wine does not report the mark.)
TEST(PlayerFile, ARosterDeletedFromUnderAnOpenOneIsFileNotFound) {
  TempDir dir;
  writeRoster(dir / "player.dat", {wrestler("A", "Alpha")});
  roster::PlayerFile f = roster::PlayerFile::open(dir / "player.dat");
  ASSERT_EQ(f.recordCount(), 1);
  std::filesystem::remove(dir / "player.dat");
  try {
    f.appendRecord(wrestler("V", "Nu"));
    ADD_FAILURE() << "the append went to a deleted roster";
  } catch (const platform::DoorError& e) {
    EXPECT_EQ(e.code(), platform::errc::kFileNotFound);
  }
}

}  // namespace
}  // namespace grapplon::testing
