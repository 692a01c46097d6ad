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

// The real calls, but a steady clock and pauses in virtual time; a blocking lock wait
// can be made to be cut short by a hang-up signal, and the other holder can let go at
// a chosen moment.
class VirtualWaitCalls final : public SystemCalls {
 public:
  bool hangUpDuringTheWait = false;
  double letGoAt = -1;  // seconds; below 0 never
  LockedFile::Lock* held = nullptr;
  double now = 0;
  int pauses = 0;

  int fcntlLock(int fd, int command, struct flock* lock) override {
    if (command == F_OFD_SETLKW && hangupSignalled()) {
      ADD_FAILURE() << "a blocking wait after the hang-up";
      errno = EDEADLK;
      return -1;
    }
    if (command == F_OFD_SETLKW && hangUpDuringTheWait) {
      hangUpDuringTheWait = false;
      setHangupSignalled(true);
      errno = EINTR;
      return -1;
    }
    return SystemCalls::fcntlLock(fd, command, lock);
  }
  int clockGetTime(clockid_t, struct timespec* t) override {
    t->tv_sec = static_cast<time_t>(now);
    t->tv_nsec = static_cast<long>((now - static_cast<double>(t->tv_sec)) * 1e9);
    return 0;
  }
  int poll(struct pollfd*, nfds_t, int timeoutMilliseconds) override {
    EXPECT_GT(timeoutMilliseconds, 0) << "a pause that does not wait spins";
    ++pauses;
    now += timeoutMilliseconds / 1000.0;
    if (held && letGoAt >= 0 && now >= letGoAt) held->release();
    return 0;
  }
};

// Another node may hold a lock for as long as it likes (a stopped process). After a
// hang-up, whether it came before the wait began (when no further signal would ever
// interrupt it) or during it, the door waits a few seconds at most, looking again at
// short pauses; a hold that ends within them still lets the door take the lock.
TEST(LockedFile, AfterAHangUpAWaitForALockIsBounded) {
  struct Case {
    const char* name;
    bool hangUpBefore;
    double letGoAt;
  };
  const Case cases[] = {
      {"hang-up before the wait, held for ever", true, -1},
      {"hang-up during the wait, held for ever", false, -1},
      {"hang-up before the wait, let go after a second", true, 1.0},
      {"hang-up during the wait, let go after a second", false, 1.0},
  };
  TempDir dir;
  dir.write("f", "aaaabbbbcccc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LockedFile other = LockedFile::open(dir / "f", LockedFile::Access::readWrite);
    auto held = other.lock(LockKind::shared, 4, 4);
    VirtualWaitCalls calls;
    calls.hangUpDuringTheWait = !c.hangUpBefore;
    calls.letGoAt = c.letGoAt;
    calls.held = &held;
    const LockedFile f = LockedFile::open(dir / "f", LockedFile::Access::readWrite, 0, calls);
    setHangupSignalled(c.hangUpBefore);
    bool ended = false;
    try {
      f.lock(LockKind::exclusive, 4, 4).release();
    } catch (const HangupWhileWaiting& e) {
      ended = true;
      EXPECT_NE(std::string(e.what()).find((dir / "f").string()), std::string::npos) << e.what();
    }
    setHangupSignalled(false);
    EXPECT_EQ(ended, c.letGoAt < 0);
    if (c.letGoAt < 0) {
      EXPECT_GE(calls.now, LockedFile::kWaitAfterHangupSeconds);
      EXPECT_LT(calls.now, LockedFile::kWaitAfterHangupSeconds + 0.2);
      EXPECT_LE(calls.pauses, 31);
    } else {
      EXPECT_GE(calls.now, c.letGoAt);
      EXPECT_LT(calls.now, c.letGoAt + 0.2) << "taken at the next look after the other let go";
    }
  }
}

// Any other signal leaves a wait as it was, and a lock that is only tried is tried again
// after a signal, hang-up or not.
TEST(LockedFile, AnotherSignalOnlyMakesTheWaitAgain) {
  TempDir dir;
  dir.write("f", "aaaabbbbcccc");
  FaultySystemCalls faults;
  const LockedFile f = LockedFile::open(dir / "f", LockedFile::Access::readWrite, 0, faults);
  faults.failNth(Call::lock, 1, EINTR);
  f.lock(LockKind::exclusive, 4, 4).release();
  faults.failNth(Call::lock, 1, EINTR);
  setHangupSignalled(true);
  EXPECT_TRUE(f.tryLock(LockKind::exclusive, 4, 4));
  setHangupSignalled(false);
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
