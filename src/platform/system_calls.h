// The system calls behind the locked file and the file helpers, as one small interface:
// the real ones by default, and in a test any stand-in that fails a chosen call (EINTR,
// EACCES, ENOSPC, EIO) or writes less than it was asked to. Each function is the system
// call of the same name: the same arguments, the same result, errno set on failure.
// Retrying after EINTR and completing a short read or write is the caller's job, as it is
// with the system calls themselves.
#pragma once

#ifdef _WIN32
#include "platform/system_calls_win32.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#endif

namespace grapplon::platform {
#ifdef _WIN32
// Windows renames (replaces) no file that is still open.
inline constexpr bool kRenameNeedsClosedFile = true;
#else
inline constexpr bool kRenameNeedsClosedFile = false;
#endif
}  // namespace grapplon::platform

#include <cerrno>

// Offsets past 2 GiB (the roster's lock bytes sit at 1 TiB) and times past 2038, on every
// target: a 32-bit Linux one is built with _FILE_OFFSET_BITS=64 and _TIME_BITS=64, Windows
// with _FILE_OFFSET_BITS=64 (CMakeLists.txt).
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "time_t must be 64 bits: build with -D_TIME_BITS=64");

namespace grapplon::platform {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual ssize_t read(int fd, void* buffer, size_t size);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual ssize_t pread(int fd, void* buffer, size_t size, off_t at);
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t at);
  virtual int fsync(int fd);
  virtual int ftruncate(int fd, off_t length);
  virtual off_t lseek(int fd, off_t offset, int whence);
  // fcntl with a record-lock command (F_OFD_SETLK, F_OFD_SETLKW, ...).
  virtual int fcntlLock(int fd, int command, struct flock* lock);
  // fcntl with a flags command (F_GETFL, F_SETFL).
  virtual int fcntlFlags(int fd, int command, int flags);
  virtual int fstat(int fd, struct stat* st);
  virtual int stat(const char* path, struct stat* st);
  virtual int lstat(const char* path, struct stat* st);
  virtual int fchmod(int fd, mode_t mode);
  virtual int rename(const char* from, const char* to);
  virtual int link(const char* from, const char* to);
  virtual int unlink(const char* path);
  virtual int mkdir(const char* path, mode_t mode);
  // opendir, readdir and closedir: a folder's names.
  virtual DIR* opendir(const char* path);
  virtual struct dirent* readdir(DIR* dir);
  virtual int closedir(DIR* dir);
  // kill; with signal 0, only whether the process is there.
  virtual int kill(pid_t pid, int signal);
  // clock_gettime; with poll, the lock's short pauses on the steady clock after a hang-up.
  virtual int clockGetTime(clockid_t clock, struct timespec* now);
  virtual int poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds);

#ifdef _WIN32
  // Paths as std::filesystem holds them on Windows (UTF-16), passed on in UTF-8, the
  // form every path takes through this seam.
  int open(const wchar_t* path, int flags, mode_t mode) { return open(utf8(path).c_str(), flags, mode); }
  int stat(const wchar_t* path, struct stat* st) { return stat(utf8(path).c_str(), st); }
  int lstat(const wchar_t* path, struct stat* st) { return lstat(utf8(path).c_str(), st); }
  int rename(const wchar_t* from, const wchar_t* to) { return rename(utf8(from).c_str(), utf8(to).c_str()); }
  int link(const wchar_t* from, const wchar_t* to) { return link(utf8(from).c_str(), utf8(to).c_str()); }
  int unlink(const wchar_t* path) { return unlink(utf8(path).c_str()); }
  int mkdir(const wchar_t* path, mode_t mode) { return mkdir(utf8(path).c_str(), mode); }
  DIR* opendir(const wchar_t* path) { return opendir(utf8(path).c_str()); }
#endif
};

// The real system calls (the object has no state).
SystemCalls& realSystemCalls();

// Whether two stat results are of one and the same file (on Windows the file index
// does not fit st_ino alone: the real calls spread it over st_ino, st_rdev and st_uid).
bool sameFile(const struct stat& a, const struct stat& b);

// Calls `call` again for as long as it fails with EINTR; its last result.
template <typename Call>
auto retryingOnSignal(Call&& call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace grapplon::platform
