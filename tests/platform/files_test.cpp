/*
 * Runs the door's file helpers against real files in a temporary directory and checks content,
 * permissions and the names left behind. Failures are provoked in two ways: with real obstacles
 * such as directories, symlinks and FIFOs, and with a substitute set of system calls that fails on
 * request. doorErrorOf() turns a raised error into a number, so that success and failure can be
 * compared in one expression. The remaining tests cover line splitting, finding names in any case,
 * and the simple open, exist and delete checks.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "support/faulty_system_calls.h"
#include "support/temp_dir.h"

namespace grapplon::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sorted because a directory is listed in no fixed order. Comparing the complete list is what
// reveals a forgotten scratch file, whatever its name.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // Drops the file type bits and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky, so results compare directly with octal modes.
  return st.st_mode & 07777;
}

// The door error a call raises, or -1 when it raises none.
template <typename F>
int doorErrorOf(F f) {
  // Other exception types are not caught here and fail the test through the framework.
  try {
    f();
  } catch (const DoorError& e) {
    return e.code();
  }
  return -1;
}

TEST(ReplaceFileAtomically, ReplacesTheContentKeepsPermissionsAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The old text is longer than the new one, so an overwrite in place without truncation would
  // leave a visible tail.
  dir.write("scores.fmt", "old content that is longer than the new one\r\n");
  ::chmod((dir / "scores.fmt").c_str(), 0640);
  replaceFileAtomically(dir / "scores.fmt", "new\r\n");
  EXPECT_EQ(dir.read("scores.fmt"), "new\r\n");
  EXPECT_EQ(modeOf(dir / "scores.fmt"), 0640u);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"scores.fmt"}));
}

TEST(ReplaceFileAtomically, ANewFileFollowsTheUmask) {
  TempDir dir;
  // A new file gets 0666 less the mask: 077 gives 0600, 022 gives 0644 and 002 gives 0664.
  for (mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    // The umask belongs to the whole process, so it is put back before the checks and later tests
    // run.
    const mode_t old = ::umask(mask);
    // The explicit length carries the text past its inner zero byte. The 15 bytes are 7 up to the
    // line feed, the zero, 6 for the word and the literal's own closing zero.
    replaceFileAtomically(dir / "DOOR.SYS", std::string("COM0:\r\n\0binary", 15));
    appendToFile(dir / "GTHOLD.ERR", "line\r\n");
    ::umask(old);
    EXPECT_EQ(dir.read("DOOR.SYS"), std::string("COM0:\r\n\0binary", 15));
    EXPECT_EQ(modeOf(dir / "DOOR.SYS"), 0666u & ~mask) << std::oct << mask;
    EXPECT_EQ(modeOf(dir / "GTHOLD.ERR"), 0666u & ~mask) << std::oct << mask;
    // Both files must go before the next round, since replacing an existing file keeps its
    // permissions and the new mask would not show.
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
  // Unlike the append above, this succeeds: the new file takes the place of the link itself, and
  // the link's target is left alone.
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
  // Opening this device would succeed, so the refusal has to come from the file type and not from
  // a failed open.
  EXPECT_FALSE(canOpenForReading("/dev/null"));
  EXPECT_FALSE(readWholeFile("/dev/zero"));  // would never end
  ASSERT_EQ(::mkfifo((dir / "GTHOLD.ERR").c_str(), 0644), 0);
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir / "GTHOLD.ERR", "x\r\n"); }), errc::kPathFileAccessError);
  // Opened by somebody for reading, the FIFO would take the write: it is still refused.
  const int reader = ::open((dir / "GTHOLD.ERR").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir / "GTHOLD.ERR", "x\r\n"); }), errc::kPathFileAccessError);
  char buf[8];
  // Zero means end of file with no writer, and -1 an empty pipe that would block; either one shows
  // that no byte was written.
  EXPECT_LE(::read(reader, buf, sizeof buf), 0);  // nothing came through
  ::close(reader);
}

TEST(ReplaceFileAtomically, FailuresRaiseTheDoorErrorAndLeaveNothingBehind) {
  TempDir dir;
  fs::create_directory(dir / "scores.fmt");  // the rename cannot put a file over a directory
  EXPECT_EQ(doorErrorOf([&] { replaceFileAtomically(dir / "scores.fmt", "x"); }), errc::kPathFileAccessError);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"scores.fmt"}));
  EXPECT_TRUE(fs::is_directory(dir / "scores.fmt"));

  // A missing parent directory has its own error code, apart from the access error above.
  EXPECT_EQ(doorErrorOf([&] { replaceFileAtomically(dir / "missing" / "scores.fmt", "x"); }), errc::kPathNotFound);
}

// Whichever call fails (or is cut short by a signal), the file is the old one or the new
// one, whole, no scratch file is left, and a failure is reported.
TEST(ReplaceFileAtomically, AFailureAtAnyCallLeavesOneWholeFile) {
  TempDir dir;
  const std::string before = "old roster bytes", after = "the new, longer roster bytes";
  // A first run without faults records the sequence of system calls, which gives the loop below
  // its list of places to fail.
  testing::FaultySystemCalls learn;
  dir.write("player.dat", before);
  replaceFileAtomically(dir / "player.dat", after, {.scratchName = "player.$$$"}, learn);
  const std::vector<testing::Call> calls = learn.calls();
  ASSERT_GE(calls.size(), 8u);
  for (const int err : {EIO, ENOSPC, EINTR}) {
    // k counts from 1 as the fault injector does, hence calls[k - 1] for the matching call.
    for (size_t k = 1; k <= calls.size(); ++k) {
      const std::string where = std::string(testing::callName(calls[k - 1])) + " (call " + std::to_string(k) +
                                ") failing with " + std::to_string(err);
      // Restores the starting content, because the previous round may have left the new bytes in
      // place.
      dir.write("player.dat", before);
      testing::FaultySystemCalls faults;
      faults.failNthOfAny(static_cast<int>(k), err);
      const int code = doorErrorOf([&] {
        replaceFileAtomically(dir / "player.dat", after, {.scratchName = "player.$$$"}, faults);
      });
      const std::string now = dir.read("player.dat");
      EXPECT_TRUE(now == before || now == after) << where;
      EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"player.dat"})) << where;
      // An interrupted call must be retried until the new content is in place. close is left out,
      // because Linux has already released the descriptor when it reports EINTR, and a second
      // close could hit a descriptor opened since.
      if (err == EINTR && calls[k - 1] != testing::Call::close) {
        EXPECT_EQ(code, -1) << where;
        EXPECT_EQ(now, after) << where;
      }
      if (code != -1) {
        EXPECT_EQ(code, errorCodeFromErrno(err)) << where;
      }
      // A failure after the new file is in place may or may not be reported, but keeping the old
      // content silently would lose the caller's data. Interruptions are judged above, and a
      // failing unlink is exempt.
      if (now == before && err != EINTR && calls[k - 1] != testing::Call::unlink) {
        EXPECT_NE(code, -1) << "a failure that kept the old file is reported; " << where;
      }
    }
  }
}

TEST(ReplaceFileAtomically, ADiskThatFillsMidWayIsDiskFull) {
  TempDir dir;
  dir.write("scores.fmt", "old");
  testing::FaultySystemCalls faults;
  // The limit of 10 is well below the 100 bytes to be written, so the disk fills with the scratch
  // file partly written.
  faults.fillDiskAfter(10);
  EXPECT_EQ(doorErrorOf([&] { replaceFileAtomically(dir / "scores.fmt", std::string(100, 's'), {}, faults); }),
            errc::kDiskFull);
  EXPECT_EQ(dir.read("scores.fmt"), "old");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"scores.fmt"}));
}

TEST(AppendToFile, AppendsLinesAndCreatesTheFile) {
  TempDir dir;
  appendToFile(dir / "GTHOLD.ERR", "first\r\n");
  appendToFile(dir / "GTHOLD.ERR", "second\r\n");
  EXPECT_EQ(dir.read("GTHOLD.ERR"), "first\r\nsecond\r\n");
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir / "nodir" / "GTHOLD.ERR", "x"); }), errc::kPathNotFound);
  EXPECT_EQ(doorErrorOf([&] { appendToFile(dir.path(), "x"); }), errc::kPathFileAccessError);  // a directory
}

TEST(SplitLines, EveryLineEnding) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // CR LF counts as one line end, and a lone CR or LF as one each. A line end at the end of the
  // text closes the last line without adding an empty one, and zero bytes are ordinary content.
  const std::vector<Case> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(FindIgnoringCase, FindsTheFileInAnyCase) {
  TempDir dir;
  dir.write("door.sys", "x");
  EXPECT_EQ(findIgnoringCase(dir / "DOOR.SYS"), dir / "door.sys");
  EXPECT_EQ(findIgnoringCase(dir / "door.sys"), dir / "door.sys");
  EXPECT_EQ(findIgnoringCase(dir / "DORINFO1.DEF"), dir / "DORINFO1.DEF");  // none: the name as given
  EXPECT_EQ(findIgnoringCase(dir / "nodir" / "DOOR.SYS"), dir / "nodir" / "DOOR.SYS");
  // The second argument asks for a match in any case; without it, as in the next check, the name
  // must match exactly.
  EXPECT_TRUE(fileExists(dir / "Door.Sys", true));
  EXPECT_FALSE(fileExists(dir / "Door.Sys"));
}

TEST(FileChecks, OpenExistDelete) {
  TempDir dir;
  dir.write("player.dat", "");
  EXPECT_TRUE(canOpenForReading(dir / "player.dat"));
  EXPECT_FALSE(canOpenForReading(dir / "none.dat"));
  EXPECT_FALSE(canOpenForReading(dir.path()));
  EXPECT_FALSE(canOpenForReading(""));
  EXPECT_FALSE(readWholeFile(dir / "none.dat"));
  // An empty file gives an empty string, which differs from the empty optional that a missing file
  // gives just above.
  EXPECT_EQ(readWholeFile(dir / "player.dat"), std::string());
  EXPECT_EQ(deleteFile(dir / "player.dat"), 0);
  EXPECT_FALSE(fileExists(dir / "player.dat"));
  EXPECT_EQ(deleteFile(dir / "player.dat"), 0);  // already gone
  // An empty name is an error, while a file that is already gone counts as deleted.
  EXPECT_EQ(deleteFile(""), 2);
  fs::create_directory(dir / "sub");
  EXPECT_NE(deleteFile(dir / "sub"), 0);
}

}  // namespace
}  // namespace grapplon::platform
