/*
 * Exercises the file helpers on real files: replacing a file whole, appending, splitting text into
 * lines, and opening, finding and deleting. Replacement takes an optional system-calls object, and
 * tests pass their own to make a chosen call fail, to fill the disk, or to note the modes asked
 * for. Raised door errors are brought down to plain numbers so that they can be compared with the
 * errc constants. The tests that touch files each make their own temporary directory, so they
 * share no state and can run in any order.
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
using testing::namesIn;
using testing::TempDir;


// The door error a call raises, or -1 when it raises none.
template <typename F>
int doorErrorOf(F f) {
  // Only DoorError becomes a number; an exception of another type passes through and fails the
  // test instead of being taken for a door error.
  try {
    f();
  } catch (const DoorError& e) {
    return e.code();
  }
  return -1;
}

TEST(ReplaceFileAtomically, FailuresRaiseTheDoorErrorAndLeaveNothingBehind) {
  TempDir dir;
  fs::create_directory(dir / "scores.fmt");  // the rename cannot put a file over a directory
  EXPECT_EQ(doorErrorOf([&] { replaceFileAtomically(dir / "scores.fmt", "x"); }), errc::kPathFileAccessError);
  // The directory that blocked the rename is the sole name left, so no scratch file remains beside
  // it.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"scores.fmt"}));
  EXPECT_TRUE(fs::is_directory(dir / "scores.fmt"));

  EXPECT_EQ(doorErrorOf([&] { replaceFileAtomically(dir / "missing" / "scores.fmt", "x"); }), errc::kPathNotFound);
}

// Whichever call fails (or is cut short by a signal), the file is the old one or the new
// one, whole, no scratch file is left, and a failure is reported.
TEST(ReplaceFileAtomically, AFailureAtAnyCallLeavesOneWholeFile) {
  TempDir dir;
  const std::string before = "old roster bytes", after = "the new, longer roster bytes";
  testing::FaultySystemCalls learn;
  dir.write("player.dat", before);
  // A run without faults records which calls a replacement makes; the loops below then fail them
  // one at a time, by position.
  replaceFileAtomically(dir / "player.dat", after, {.scratchName = "player.$$$"}, learn);
  const std::vector<testing::Call> calls = learn.calls();
  // Without this floor, an empty or very short recording would let the loops pass having tested
  // next to nothing.
  ASSERT_GE(calls.size(), 8u);
  for (const int err : {EIO, ENOSPC, EINTR}) {
    for (size_t k = 1; k <= calls.size(); ++k) {
      const std::string where = std::string(testing::callName(calls[k - 1])) + " (call " + std::to_string(k) +
                                ") failing with " + std::to_string(err);
      // Put back in each round, since the round before may have left the new bytes in place and
      // "old or new" would then prove nothing.
      dir.write("player.dat", before);
      testing::FaultySystemCalls faults;
      // k counts from 1 while calls is indexed from 0, so k = 1 fails the call recorded in
      // calls[0].
      faults.failNthOfAny(static_cast<int>(k), err);
      const int code = doorErrorOf([&] {
        replaceFileAtomically(dir / "player.dat", after, {.scratchName = "player.$$$"}, faults);
      });
      const std::string now = dir.read("player.dat");
      EXPECT_TRUE(now == before || now == after) << where;
      EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"player.dat"})) << where;
      // An interrupted call has to be retried until the new file is in place, with no error
      // raised. close is left out because POSIX leaves the descriptor's state open after EINTR, so
      // a retry might close another one's.
      if (err == EINTR && calls[k - 1] != testing::Call::close) {
        EXPECT_EQ(code, -1) << where;
        EXPECT_EQ(now, after) << where;
      }
      // A reported error must carry the code of the injected errno, not one from a later clean-up
      // step. When the new file is already in place, both a report and silence pass.
      if (code != -1) {
        EXPECT_EQ(code, errorCodeFromErrno(err)) << where;
      }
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
  // The new content is 100 bytes against a limit of 10, so it cannot be written whole, and the old
  // three bytes must survive.
  faults.fillDiskAfter(10);
  EXPECT_EQ(doorErrorOf([&] { replaceFileAtomically(dir / "scores.fmt", std::string(100, 's'), {}, faults); }),
            errc::kDiskFull);
  EXPECT_EQ(dir.read("scores.fmt"), "old");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"scores.fmt"}));
}

// A secret's file is its owner's from the moment it is made: the scratch is created with
// mode 0600 (on Windows, an access list of the owner's), not made for everyone and
// narrowed afterwards, whatever the file it replaces allowed; another file keeps its
// old permissions.
TEST(ReplaceFileAtomically, AnOwnerOnlyFileIsMadePrivateRatherThanNarrowedLater) {
  // Notes each mode and then makes the real call, so the replacement truly happens. The modes are
  // those asked for, before the umask takes its bits away.
  struct ModesSeen final : platform::SystemCalls {
    std::vector<mode_t> created, changed;
    int open(const char* path, int flags, mode_t mode) override {
      // open uses its mode argument only when it may create a file, so other opens are left out of
      // the list.
      if (flags & O_CREAT) created.push_back(mode);
      return SystemCalls::open(path, flags, mode);
    }
    int fchmod(int fd, mode_t mode) override {
      changed.push_back(mode);
      return SystemCalls::fchmod(fd, mode);
    }
  };
  TempDir dir;
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an old file" : "a new file");
    if (existing) dir.write("league.key", "old key\n");
    ModesSeen calls;
    platform::replaceFileAtomically(dir / "league.key", "new key\n", {.ownerOnly = true}, calls);
    EXPECT_EQ(calls.created, std::vector<mode_t>{0600});
    EXPECT_TRUE(calls.changed.empty()) << "the old file's permissions are not taken";
    EXPECT_EQ(dir.read("league.key"), "new key\n");
    // Removed so that the second round's old file is made afresh, not written over the owner-only
    // file left by the first.
    std::filesystem::remove(dir / "league.key");
  }
  ModesSeen plain;
  platform::replaceFileAtomically(dir / "scores.fmt", "x", {}, plain);
  EXPECT_EQ(plain.created, std::vector<mode_t>{0666}) << "0666 less the umask, as every file the door makes";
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
  // A line end closes a line and does not begin another, so "one\r\n" gives one line and empty
  // text gives none. CR LF counts once: in "a\n\r\nb" the LF closes "a", the CR LF closes an empty
  // line, and "b" is left without an end. The last case passes its length, 5, because a plain
  // literal would stop at the NUL.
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

TEST(FileChecks, OpenExistDelete) {
  TempDir dir;
  dir.write("player.dat", "");
  EXPECT_TRUE(canOpenForReading(dir / "player.dat"));
  EXPECT_FALSE(canOpenForReading(dir / "none.dat"));
  EXPECT_FALSE(canOpenForReading(dir.path()));
  EXPECT_FALSE(canOpenForReading(""));
  EXPECT_FALSE(readWholeFile(dir / "none.dat"));
  // An empty file gives an empty string, which callers can tell from the missing result of a file
  // that is not there.
  EXPECT_EQ(readWholeFile(dir / "player.dat"), std::string());
  EXPECT_EQ(deleteFile(dir / "player.dat"), 0);
  EXPECT_FALSE(fileExists(dir / "player.dat"));
  EXPECT_EQ(deleteFile(dir / "player.dat"), 0);  // already gone
  // An empty name is an error, unlike a proper name whose file has already gone.
  EXPECT_EQ(deleteFile(""), 2);
  fs::create_directory(dir / "sub");
  EXPECT_NE(deleteFile(dir / "sub"), 0);
}

}  // namespace
}  // namespace grapplon::platform
