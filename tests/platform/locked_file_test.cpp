#include "platform/locked_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "platform/hangup_signals.h"
#include "support/faulty_system_calls.h"
#include "support/temp_dir.h"

namespace grapplon::platform {
namespace {

using testing::Call;
using testing::FaultySystemCalls;
using testing::TempDir;

// The door error a call raises, or nullopt when it raises none.
template <typename F>
std::optional<DoorError> doorErrorOf(F f) {
  try {
    f();
  } catch (const DoorError& e) {
    return e;
  }
  return std::nullopt;
}

// The lock that the PCBoard user file once took (a classic record lock) belonged to the
// process and went as soon as any descriptor of the file closed; this one stays with its
// own open file until released or closed.
TEST(LockedFile, ALockStaysWhenAnotherDescriptorOfTheFileCloses) {
  TempDir dir;
  dir.write("users", std::string(256, 'u'));
  const auto path = dir / "users";
  const LockedFile holder = LockedFile::open(path, LockedFile::Access::readWrite);
  auto held = holder.lock(LockKind::exclusive, 128, 128);
  LockedFile::open(path, LockedFile::Access::read).close();

  const LockedFile other = LockedFile::open(path, LockedFile::Access::readWrite);
  EXPECT_FALSE(other.tryLock(LockKind::shared, 200, 1)) << "the record is still held";
  EXPECT_TRUE(other.tryLock(LockKind::exclusive, 0, 128)) << "the record before it is free";
  held.release();
  EXPECT_TRUE(other.tryLock(LockKind::exclusive, 128, 128));
}

TEST(LockedFile, SharedLocksAgreeAndTheLastCloseFreesTheRange) {
  TempDir dir;
  const auto path = dir / "roster";
  LockedFile a = LockedFile::open(path, LockedFile::Access::readWriteCreate);
  const LockedFile b = LockedFile::open(path, LockedFile::Access::readWriteCreate);
  a.lock(LockKind::shared, 0, 1).keep();
  EXPECT_TRUE(b.tryLock(LockKind::shared, 0, 1));
  EXPECT_FALSE(b.tryLock(LockKind::exclusive, 0, 1));
  a.close();
  EXPECT_TRUE(b.tryLock(LockKind::exclusive, 0, 1));
}

TEST(LockedFile, ReadsAndWritesAtOffsetsAndAShortFileIsInputPastEnd) {
  TempDir dir;
  const auto path = dir / "data";
  const LockedFile f = LockedFile::open(path, LockedFile::Access::readWriteCreate, 17);
  f.writeExactly("world", 5, 6);
  f.writeExactly("hello ", 6, 0);
  EXPECT_EQ(f.length(), 11);
  EXPECT_EQ(TempDir::readFile(path), "hello world");
  char part[5];
  f.readExactly(part, 5, 6);
  EXPECT_EQ(std::string(part, 5), "world");
  const auto past = doorErrorOf([&] { f.readExactly(part, 5, 8); });
  ASSERT_TRUE(past);
  EXPECT_EQ(past->code(), errc::kInputPastEnd);
  EXPECT_EQ(past->location(), 17) << "the location given at open goes with every error";
  f.truncate(5);
  EXPECT_EQ(TempDir::readFile(path), "hello");
}

TEST(LockedFile, OpeningReportsTheErrorForTheErrno) {
  TempDir dir;
  const auto missing = doorErrorOf([&] { LockedFile::open(dir / "none", LockedFile::Access::read, 4); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code(), errc::kFileNotFound);
  EXPECT_EQ(missing->location(), 4);
  const auto noDir = doorErrorOf([&] { LockedFile::open(dir / "no" / "new", LockedFile::Access::createNew); });
  ASSERT_TRUE(noDir);
  EXPECT_EQ(noDir->code(), errc::kPathNotFound) << "creating in a missing directory";
}

// One run of the calls a shared-record change makes: open, lock, read, write, flush.
std::string changeRecord(const std::filesystem::path& path, SystemCalls& calls) {
  const LockedFile f = LockedFile::open(path, LockedFile::Access::readWrite, 0, calls);
  auto lock = f.lock(LockKind::exclusive, 4, 4);
  std::string record(4, '\0');
  f.readExactly(record.data(), 4, 4);
  for (char& c : record) c = static_cast<char>(c + 1);
  f.writeExactly(record.data(), 4, 4);
  f.sync();
  return record;
}

TEST(LockedFile, ACallCutShortBySignalIsMadeAgainWhereverItFalls) {
  TempDir dir;
  FaultySystemCalls learn;
  dir.write("f", "aaaabbbbcccc");
  changeRecord(dir / "f", learn);
  const size_t count = learn.calls().size();
  ASSERT_GE(count, 6u);
  for (size_t k = 1; k <= count; ++k) {
    if (learn.calls()[k - 1] == Call::close) continue;  // never made again: the descriptor is gone
    dir.write("f", "aaaabbbbcccc");
    FaultySystemCalls faults;
    faults.failNthOfAny(static_cast<int>(k), EINTR);
    EXPECT_EQ(changeRecord(dir / "f", faults), "cccc") << callName(learn.calls()[k - 1]);
    EXPECT_EQ(dir.read("f"), "aaaacccccccc") << callName(learn.calls()[k - 1]);
  }
}

// A lock another node holds for ever (a stopped process) cannot hold the door past a
// hang-up or SIGTERM: the signal that interrupts the wait ends it; any other signal
// does not. A lock that is only tried is tried again after a signal, as before.
TEST(LockedFile, AHangUpEndsTheWaitForALock) {
  TempDir dir;
  dir.write("f", "aaaabbbbcccc");
  for (const bool hangup : {false, true}) {
    SCOPED_TRACE(hangup ? "SIGTERM" : "another signal");
    FaultySystemCalls faults;
    const LockedFile f = LockedFile::open(dir / "f", LockedFile::Access::readWrite, 0, faults);
    faults.failNth(Call::lock, 1, EINTR);
    setHangupSignalled(hangup);
    bool ended = false;
    try {
      f.lock(LockKind::exclusive, 4, 4).release();
    } catch (const HangupWhileWaiting&) {
      ended = true;
    }
    setHangupSignalled(false);
    EXPECT_EQ(ended, hangup);
    faults.failNth(Call::lock, 1, EINTR);
    setHangupSignalled(true);
    EXPECT_TRUE(f.tryLock(LockKind::exclusive, 4, 4));
    setHangupSignalled(false);
  }
}

TEST(LockedFile, AShortWriteIsCompleted) {
  TempDir dir;
  for (const size_t taken : {1u, 3u}) {
    dir.write("f", "aaaabbbbcccc");
    FaultySystemCalls faults;
    faults.shortenNthWrite(1, taken);
    EXPECT_EQ(changeRecord(dir / "f", faults), "cccc") << taken;
    EXPECT_EQ(dir.read("f"), "aaaacccccccc") << taken;
  }
}

TEST(LockedFile, EveryFailingCallIsReportedWithTheErrorForItsErrno) {
  struct Case {
    int err;
    int code;
  };
  const Case cases[] = {{EACCES, errc::kPermissionDenied}, {ENOSPC, errc::kDiskFull}, {EIO, errc::kDeviceIoError}};
  TempDir dir;
  FaultySystemCalls learn;
  dir.write("f", "aaaabbbbcccc");
  changeRecord(dir / "f", learn);
  for (const Case& c : cases) {
    for (size_t k = 1; k <= learn.calls().size(); ++k) {
      const Call call = learn.calls()[k - 1];
      // A lock's release, the close, and clearing O_NONBLOCK (which a regular file
      // ignores) are past the change or beside it: their failure is not the change's.
      if (call == Call::close || call == Call::flags || (call == Call::lock && k == learn.calls().size() - 1))
        continue;
      dir.write("f", "aaaabbbbcccc");
      FaultySystemCalls faults;
      faults.failNthOfAny(static_cast<int>(k), c.err);
      const auto error = doorErrorOf([&] { changeRecord(dir / "f", faults); });
      ASSERT_TRUE(error) << callName(call) << " failing with " << c.err;
      EXPECT_EQ(error->code(), c.code) << callName(call);
      EXPECT_EQ(error->sysErrno(), c.err) << callName(call);
    }
  }
}

}  // namespace
}  // namespace grapplon::platform
