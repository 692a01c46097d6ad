// A stand-in for the system calls that passes every call to the real one, except those
// a test has set to fail: the nth call of a kind (or of any kind) fails with an errno,
// or a write takes only some of its bytes. It also keeps the kinds of the calls made, so
// a test can run an operation once to learn its calls and then fail each one in turn.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/system_calls.h"

namespace grapplon::testing {

enum class Call {
  open, close, read, write, pread, pwrite, fsync, ftruncate, lock, flags, fstat, stat, lstat, fchmod, rename, link, unlink,
  mkdir, opendir, readdir, closedir, kill
};

const char* callName(Call call);

class FaultySystemCalls final : public platform::SystemCalls {
 public:
  // The `nth` call of `call` from now on (1 is the next) fails with `err`, doing nothing.
  void failNth(Call call, int nth, int err);
  // The `nth` call of any kind from now on fails with `err`, doing nothing.
  void failNthOfAny(int nth, int err);
  // The `nth` write or pwrite from now on writes at most `bytes` bytes (and says so).
  void shortenNthWrite(int nth, size_t bytes);
  // From now on writes and pwrites take `bytes` bytes in all: the one that reaches the
  // limit writes what fits, and every one after it fails with `err` (a disk that fills
  // up part of the way through).
  void fillDiskAfter(size_t bytes, int err = ENOSPC);
  // The kinds of the calls made since the last clear, in order.
  const std::vector<Call>& calls() const { return log_; }
  void clear();

  int open(const char* path, int flags, mode_t mode) override;
  int close(int fd) override;
  ssize_t read(int fd, void* buffer, size_t size) override;
  ssize_t write(int fd, const void* data, size_t size) override;
  ssize_t pread(int fd, void* buffer, size_t size, off_t at) override;
  ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override;
  int fsync(int fd) override;
  int ftruncate(int fd, off_t length) override;
  int fcntlLock(int fd, int command, struct flock* lock) override;
  int fcntlFlags(int fd, int command, int flags) override;
  int fstat(int fd, struct stat* st) override;
  int stat(const char* path, struct stat* st) override;
  int lstat(const char* path, struct stat* st) override;
  int fchmod(int fd, mode_t mode) override;
  int rename(const char* from, const char* to) override;
  int link(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int mkdir(const char* path, mode_t mode) override;
  DIR* opendir(const char* path) override;
  struct dirent* readdir(DIR* dir) override;
  int closedir(DIR* dir) override;
  int kill(pid_t pid, int signal) override;

 private:
  // Counts the call; true (with errno set) when it is to fail.
  bool failing(Call call);
  // How much of a write of `size` may go through.
  size_t allowed(size_t size);

  std::vector<Call> log_;
  std::map<Call, int> seen_;
  int seenAny_ = 0;
  std::map<Call, std::map<int, int>> failAt_;  // call -> count at which it fails -> errno
  std::map<int, int> failAnyAt_;
  int writes_ = 0;
  std::map<int, size_t> shortAt_;
  bool filling_ = false;
  size_t room_ = 0;
  int fullErr_ = ENOSPC;
};

}  // namespace grapplon::testing
