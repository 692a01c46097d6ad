/*
 * Opens files and locks, reads and writes byte ranges of them through a SystemCalls object. Both
 * lock and tryLock take their range through setLock and hand back a guard that unlocks it; a
 * blocking wait turns into timed polling once a hang-up has been signalled. Reads and writes carry
 * their own offsets, so callers share no file position. A descriptor of -1 marks a file that is
 * not open, or a guard with nothing to let go.
 */
#include "platform/locked_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/errors.h"
#include "platform/hangup_signals.h"
#include "platform/files.h"

namespace grapplon::platform {
namespace fs = std::filesystem;

namespace {

int openFlags(LockedFile::Access access) {
  switch (access) {
    case LockedFile::Access::read: return O_RDONLY;
    case LockedFile::Access::readNoFollow: return O_RDONLY | O_NOFOLLOW;
    case LockedFile::Access::readWrite: return O_RDWR;
    case LockedFile::Access::readWriteCreate: return O_RDWR | O_CREAT | O_NOFOLLOW;
    // O_EXCL makes the check for the name and the creation one step: of two nodes creating the
    // same name, one gets EEXIST.
    case LockedFile::Access::createNew:
    case LockedFile::Access::createNewShared: return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

// readWriteCreate is left out because it may find a file already there, which must then pass the
// regular-file check in open.
bool creates(LockedFile::Access access) {
  return access == LockedFile::Access::createNew || access == LockedFile::Access::createNewShared;
}

// A length of 0 reaches from start to the end of the file, however far it grows.
struct flock rangeLock(short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // must be 0 for an open-file-description lock
  return fl;
}

}  // namespace

LockedFile::Lock::Lock(Lock&& other) noexcept
    : calls_(other.calls_), fd_(other.fd_), start_(other.start_), length_(other.length_) {
  // Without this the moved-from guard's destructor would unlock the range the new guard now holds.
  other.fd_ = -1;
}

// A second call does nothing. The unlock's result is ignored, since the destructor runs this and
// must not throw. The guard keeps the descriptor number, not the LockedFile, so it has to go
// before the file is closed: the number may be reused afterwards.
void LockedFile::Lock::release() {
  if (fd_ < 0) return;
  struct flock fl = rangeLock(F_UNLCK, start_, length_);
  retryingOnSignal([&] { return calls_->fcntlLock(fd_, F_OFD_SETLK, &fl); });
  fd_ = -1;
}

LockedFile LockedFile::open(const fs::path& path, Access access, int location, SystemCalls& calls) {
  const mode_t mode = access == Access::createNew ? 0600 : 0666;
  // A new file is a regular file of this process's own; an existing one must be a
  // regular file (a FIFO or a device in its place is refused, never waited on).
  const int fd = creates(access)
                     ? retryingOnSignal([&] { return calls.open(path.c_str(), openFlags(access) | O_CLOEXEC, mode); })
                     : openRegularFile(path, openFlags(access), mode, calls);
  if (fd < 0) {
    // Saved at once, because later calls may overwrite errno.
    const int err = errno;
    if (creates(access)) failCreating(err, path, "create", location);
    failFileOperation(err, path, "open", location);
  }
  return LockedFile(calls, fd, path, location);
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : calls_(other.calls_), fd_(other.fd_), path_(std::move(other.path_)), location_(other.location_) {
  other.fd_ = -1;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    // Drops the file held so far, and its locks; the self-assignment test keeps a file from
    // closing its own descriptor here.
    close();
    calls_ = other.calls_;
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    location_ = other.location_;
    other.fd_ = -1;
  }
  return *this;
}

void LockedFile::close() {
  // Not made again after EINTR: on Linux the descriptor is gone whatever close returns.
  if (fd_ >= 0) calls_->close(fd_);
  fd_ = -1;
}

void LockedFile::closeReportingErrors() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before fail can throw, so that the destructor does not close the same number a second
  // time.
  fd_ = -1;
  if (calls_->close(fd) != 0 && errno != EINTR) fail(errno, "close");
}

void LockedFile::fail(int err, const char* what) const { failFileOperation(err, path_, what, location_); }

// Returns true once the range is held and false only when a non-waiting try meets a conflicting
// lock; any other failure raises.
bool LockedFile::setLock(short type, off_t start, off_t length, bool wait) const {
  if (fd_ < 0) throw DoorError(errc::kBadFileNumber, location_, path_.string() + " is not open");
  struct flock fl = rangeLock(type, start, length);
  // A blocked wait cut short by a signal comes round to the hang-up test again. Simply repeating
  // the call would block once more without noticing the hang-up.
  for (;;) {
    // Another node may hold the lock for as long as it likes (a stopped process). Once
    // the line has hung up, no further signal need come to interrupt a blocked wait.
    if (wait && hangupSignalled()) {
      waitAfterHangup(fl);
      return true;
    }
    if (calls_->fcntlLock(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) break;
  }
  // fcntl may report a conflicting lock with either of these codes.
  if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
  fail(errno, "lock");
}

namespace {
constexpr int kLookAgainMilliseconds = 100;

// The monotonic clock keeps a change of the system time from stretching or cutting the wait.
double steadySeconds(SystemCalls& calls) {
  struct timespec now {};
  calls.clockGetTime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
}  // namespace

// Tries the lock before looking at the time, so a range that is free is taken even if the limit
// has just passed.
void LockedFile::waitAfterHangup(struct flock& fl) const {
  const double until = steadySeconds(*calls_) + kWaitAfterHangupSeconds;
  for (;;) {
    if (calls_->fcntlLock(fd_, F_OFD_SETLK, &fl) == 0) return;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) fail(errno, "lock");
    const double left = until - steadySeconds(*calls_);
    if (left <= 0) throw HangupWhileWaiting("a hang-up ended the wait for a lock on " + path_.string());
    // Nothing tells a waiter that the other holder has let go: it looks again shortly.
    // A signal ends the pause early, which costs one more look.
    const int pause = std::min(kLookAgainMilliseconds, static_cast<int>(std::ceil(left * 1000)));
    // With no descriptors poll only sleeps. With 2.5 s left it sleeps 100 ms, with 0.0304 s left
    // 31 ms; rounding up keeps a remainder below a millisecond from becoming 0 and spinning.
    calls_->poll(nullptr, 0, pause);
  }
}

// The result of setLock needs no test: when waiting it returns true or raises. An exclusive lock
// needs a file opened for writing, or fcntl fails with EBADF.
LockedFile::Lock LockedFile::lock(LockKind kind, off_t start, off_t length) const {
  setLock(kind == LockKind::shared ? F_RDLCK : F_WRLCK, start, length, true);
  return Lock(*calls_, fd_, start, length);
}

std::optional<LockedFile::Lock> LockedFile::tryLock(LockKind kind, off_t start, off_t length) const {
  if (!setLock(kind == LockKind::shared ? F_RDLCK : F_WRLCK, start, length, false)) return std::nullopt;
  return Lock(*calls_, fd_, start, length);
}

void LockedFile::unlock(off_t start, off_t length) const {
  // Closing has already dropped the locks, so there is nothing to undo.
  if (fd_ < 0) return;
  struct flock fl = rangeLock(F_UNLCK, start, length);
  if (retryingOnSignal([&] { return calls_->fcntlLock(fd_, F_OFD_SETLK, &fl); }) != 0) fail(errno, "unlock");
}

// Continues after a short read: if 128 bytes are wanted at 256 and the first call gives 100, the
// next asks for 28 at 356. When it raises, the buffer may be partly filled.
void LockedFile::readExactly(void* out, size_t size, off_t at) const {
  auto* bytes = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        retryingOnSignal([&] { return calls_->pread(fd_, bytes + done, size - done, at + static_cast<off_t>(done)); });
    if (n < 0) fail(errno, "read");
    if (n == 0) throw DoorError(errc::kInputPastEnd, location_, "read past the end of " + path_.string());
    done += static_cast<size_t>(n);
  }
}

std::optional<off_t> LockedFile::nextData(off_t from) const {
  // This moves the descriptor's file position, which pread and pwrite ignore.
  const off_t at = calls_->lseek(fd_, from, SEEK_DATA);
  if (at >= 0) return at;
  if (errno == ENXIO) return std::nullopt;
  // Taking everything from here on as data is correct, only slower, since holes read as NUL bytes.
  if (errno == EINVAL || errno == EOPNOTSUPP) return from;
  fail(errno, "seek");
}

// A failure part way leaves the bytes already written in the file; nothing is rolled back.
void LockedFile::writeExactly(const void* data, size_t size, off_t at) const {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = retryingOnSignal(
        [&] { return calls_->pwrite(fd_, bytes + done, size - done, at + static_cast<off_t>(done)); });
    if (n < 0) fail(errno, "write");
    // A write that takes nothing and reports no error would repeat for ever.
    if (n == 0) fail(ENOSPC, "write");
    done += static_cast<size_t>(n);
  }
}

// A length beyond the present end extends the file with NUL bytes.
void LockedFile::truncate(off_t length) const {
  if (retryingOnSignal([&] { return calls_->ftruncate(fd_, length); }) != 0) fail(errno, "truncate");
}

void LockedFile::sync() const {
  if (retryingOnSignal([&] { return calls_->fsync(fd_); }) != 0) fail(errno, "fsync");
}

// Unlike the mode given at creation, this one is not narrowed by the umask.
void LockedFile::setPermissions(mode_t mode) const {
  if (retryingOnSignal([&] { return calls_->fchmod(fd_, mode); }) != 0) fail(errno, "chmod");
}

// Asked of the system each time, as another node may have changed the size.
long long LockedFile::length() const {
  struct stat st {};
  if (retryingOnSignal([&] { return calls_->fstat(fd_, &st); }) != 0) fail(errno, "stat");
  return st.st_size;
}

std::optional<bool> LockedFile::pathNamesThisFile() const {
  struct stat mine {}, named{};
  if (retryingOnSignal([&] { return calls_->fstat(fd_, &mine); }) != 0) fail(errno, "stat");
  if (retryingOnSignal([&] { return calls_->stat(path_.c_str(), &named); }) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(errno, "stat");
  }
  // Tested before the link count, so a file that was replaced gives false even though its own last
  // name is gone.
  if (!sameFile(mine, named)) return false;
  // Deleted: on Windows the name of a deleted file lingers while it is open.
  if (mine.st_nlink == 0) return std::nullopt;
  return true;
}

}  // namespace grapplon::platform
