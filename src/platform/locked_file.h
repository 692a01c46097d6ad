// A file that several nodes share, read and written in place at given offsets
// (pread/pwrite) under byte-range locks, and the one way a file is replaced whole.
//
// Locks are open-file-description locks (fcntl F_OFD_SETLKW): unlike classic POSIX
// record locks they belong to the open file, not to the process, so they are not dropped
// when the process closes some other descriptor of the same file, and two LockedFiles in
// one process respect each other's locks as two nodes do.
//
// Every call goes through a SystemCalls (the real ones unless a test hands in its own).
// A call cut short by a signal (EINTR) is made again and a short read or write is
// continued; any other failure raises DoorError with the error code for its errno, the
// location number given at open and a message naming the file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/system_calls.h"

namespace grapplon::platform {

enum class LockKind { shared, exclusive };

class LockedFile {
 public:
  enum class Access {
    read,             // an existing regular file, for reading
    readNoFollow,     // the same, never through a symlink (a folder that others fill)
    readWrite,        // an existing regular file, for reading and writing
    readWriteCreate,  // for reading and writing, created empty (mode 0666 less umask) when
                      // missing; never through a symlink
    createNew,        // a new file for reading and writing, mode 0600; raises when the name exists
    createNewShared,  // the same, mode 0666 less umask
  };

  // A byte-range lock on the file, released when it goes out of scope (or at release).
  class Lock {
   public:
    Lock(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() { release(); }
    void release();
    // Lets go of the guard but not of the lock: it then lasts until the file is closed.
    void keep() { fd_ = -1; }

   private:
    friend class LockedFile;
    Lock(SystemCalls& calls, int fd, off_t start, off_t length)
        : calls_(&calls), fd_(fd), start_(start), length_(length) {}
    SystemCalls* calls_;
    int fd_;
    off_t start_, length_;
  };

  static LockedFile open(const std::filesystem::path& path, Access access, int location = 0,
                         SystemCalls& calls = realSystemCalls());
  LockedFile() = default;  // not open
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() { close(); }

  // Waits until the range is free of conflicting locks and takes it. After a hang-up
  // (SIGHUP, SIGTERM), whether it came before the wait or during it, the wait lasts at
  // most kWaitAfterHangupSeconds on the steady clock and then raises HangupWhileWaiting:
  // long enough for the BBS or another node to finish a brief hold, never for ever (a
  // stopped node never lets go).
  static constexpr double kWaitAfterHangupSeconds = 3.0;
  Lock lock(LockKind kind, off_t start, off_t length) const;
  // Takes the range only when no other lock stands in the way; nullopt when one does.
  std::optional<Lock> tryLock(LockKind kind, off_t start, off_t length) const;
  // Lets go of a range this file holds with no guard (one whose Lock was kept); the
  // range must be the whole of what was locked (Windows unlocks nothing less).
  void unlock(off_t start, off_t length) const;

  // Exactly `size` bytes from offset `at`; a file that ends first raises DoorError 62.
  void readExactly(void* out, size_t size, off_t at) const;
  // All `size` bytes at offset `at` (beyond the end extends the file).
  void writeExactly(const void* data, size_t size, off_t at) const;
  void truncate(off_t length) const;
  // Where the next stretch of data at or after `from` begins (a sparse file's holes read
  // as NUL bytes); nullopt when only a hole or the end follows. A file system that cannot
  // tell gives `from` itself.
  std::optional<off_t> nextData(off_t from) const;
  // Flushes the file's data to the disk.
  void sync() const;
  void setPermissions(mode_t mode) const;
  long long length() const;
  // Whether the file's path still names this open file: false when another file has
  // been renamed over it, nullopt when the path names nothing now.
  std::optional<bool> pathNamesThisFile() const;

  bool isOpen() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  SystemCalls& systemCalls() const { return *calls_; }
  // Closes the file, dropping its locks; a failure is not reported.
  void close();
  // Closes the file, raising DoorError when the close reports a failure (a write the
  // system had held back failed).
  void closeReportingErrors();

 private:
  LockedFile(SystemCalls& calls, int fd, std::filesystem::path path, int location)
      : calls_(&calls), fd_(fd), path_(std::move(path)), location_(location) {}
  bool setLock(short type, off_t start, off_t length, bool wait) const;
  void waitAfterHangup(struct flock& fl) const;
  [[noreturn]] void fail(int err, const char* what) const;

  SystemCalls* calls_ = &realSystemCalls();
  int fd_ = -1;
  std::filesystem::path path_;
  int location_ = 0;
};

}  // namespace grapplon::platform
