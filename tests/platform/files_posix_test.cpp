// What the file helpers keep of POSIX semantics: file modes and the umask, symlinks
// planted under a name the door writes, FIFOs and devices in a file's place, names
// that differ in letter case alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace grapplon::platform {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::TempDir;

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The door error a call raises, or -1 when it raises none.
template <typename F>
int doorErrorOf(F f) {
  try {
    f();
  } catch (const DoorError& e) {
    return e.code();
  }
  return -1;
}
TEST(ReplaceFileAtomically, ReplacesTheContentKeepsPermissionsAndLeavesNoTemporaryFile) {
  TempDir dir;
  dir.write("scores.fmt", "old content that is longer than the new one\r\n");
  ::chmod((dir / "scores.fmt").c_str(), 0640);
  replaceFileAtomically(dir / "scores.fmt", "new\r\n");
  EXPECT_EQ(dir.read("scores.fmt"), "new\r\n");
  EXPECT_EQ(modeOf(dir / "scores.fmt"), 0640u);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"scores.fmt"}));
}

TEST(ReplaceFileAtomically, ANewFileFollowsTheUmask) {
  TempDir dir;
  for (mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    const mode_t old = ::umask(mask);
    replaceFileAtomically(dir / "DOOR.SYS", std::string("COM0:\r\n\0binary", 15));
    appendToFile(dir / "GTHOLD.ERR", "line\r\n");
    ::umask(old);
    EXPECT_EQ(dir.read("DOOR.SYS"), std::string("COM0:\r\n\0binary", 15));
    EXPECT_EQ(modeOf(dir / "DOOR.SYS"), 0666u & ~mask) << std::oct << mask;
    EXPECT_EQ(modeOf(dir / "GTHOLD.ERR"), 0666u & ~mask) << std::oct << mask;
    fs::remove(dir / "DOOR.SYS");
    fs::remove(dir / "GTHOLD.ERR");
  }
}

// Another user of a shared game directory plants a symlink under a name the door writes:
// the file it points at is never written, nor its permissions copied.
TEST(FilesTheDoorWrites, NeverFollowASymlink) {
  TempDir dir;
  dir.write("outside", "precious\n");
  ::chmod((dir / "outside").c_str(), 0600);
  fs::create_symlink(dir / "outside", dir / "GTHOLD.ERR");
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir / "GTHOLD.ERR", "x\r\n"); }), errc::kPathFileAccessError);
  EXPECT_EQ(dir.read("outside"), "precious\n");

  fs::create_symlink(dir / "outside", dir / "scores.fmt");
  const mode_t old = ::umask(022);
  replaceFileAtomically(dir / "scores.fmt", "table\r\n");
  ::umask(old);
  EXPECT_EQ(dir.read("outside"), "precious\n");
  EXPECT_FALSE(fs::is_symlink(dir / "scores.fmt"));
  EXPECT_EQ(dir.read("scores.fmt"), "table\r\n");
  EXPECT_EQ(modeOf(dir / "scores.fmt"), 0644u);  // a new file's mode, not the target's 0600
}

// A FIFO (or a device) under a file's name is refused at once: opening a FIFO for
// reading without a writer would otherwise wait for ever.
TEST(FilesTheDoorReads, OnlyRegularFilesAndNeverBlock) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "DOOR.SYS").c_str(), 0644), 0);
  EXPECT_FALSE(canOpenForReading(dir / "DOOR.SYS"));
  EXPECT_FALSE(readWholeFile(dir / "DOOR.SYS"));
  EXPECT_EQ(openRegularFile(dir / "DOOR.SYS", O_RDONLY), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(canOpenForReading("/dev/null"));
  EXPECT_FALSE(readWholeFile("/dev/zero"));  // would never end
  ASSERT_EQ(::mkfifo((dir / "GTHOLD.ERR").c_str(), 0644), 0);
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir / "GTHOLD.ERR", "x\r\n"); }), errc::kPathFileAccessError);
  // Opened by somebody for reading, the FIFO would take the write: it is still refused.
  const int reader = ::open((dir / "GTHOLD.ERR").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir / "GTHOLD.ERR", "x\r\n"); }), errc::kPathFileAccessError);
  char buf[8];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0);  // nothing came through
  ::close(reader);
}

// On a file system that tells letter cases apart (Windows' does not, and opens any case).
TEST(FindIgnoringCase, FindsTheFileInAnyCase) {
  TempDir dir;
  dir.write("door.sys", "x");
  EXPECT_EQ(findIgnoringCase(dir / "DOOR.SYS"), dir / "door.sys");
  EXPECT_EQ(findIgnoringCase(dir / "door.sys"), dir / "door.sys");
  EXPECT_EQ(findIgnoringCase(dir / "DORINFO1.DEF"), dir / "DORINFO1.DEF");  // none: the name as given
  EXPECT_EQ(findIgnoringCase(dir / "nodir" / "DOOR.SYS"), dir / "nodir" / "DOOR.SYS");
  EXPECT_TRUE(fileExists(dir / "Door.Sys", true));
  EXPECT_FALSE(fileExists(dir / "Door.Sys"));
}

}  // namespace
}  // namespace grapplon::platform
