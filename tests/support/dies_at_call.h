// A stand-in for the system calls that passes every call to the real one until the
// n-th call after arm(), where the process dies as by SIGKILL (_exit: nothing more is
// done, the kernel lets go of its locks). A test forks, arms the child at each call in
// turn and looks at what the kill left.
#pragma once

#include <unistd.h>

#include "platform/system_calls.h"

namespace grapplon::testing {

class DiesAtCall final : public platform::SystemCalls {
 public:
  void arm(int n) { left_ = n; }
  int open(const char* p, int f, mode_t m) override { return step() , SystemCalls::open(p, f, m); }
  int close(int fd) override { return step(), SystemCalls::close(fd); }
  ssize_t read(int fd, void* b, size_t n) override { return step(), SystemCalls::read(fd, b, n); }
  ssize_t write(int fd, const void* d, size_t n) override { return step(), SystemCalls::write(fd, d, n); }
  ssize_t pread(int fd, void* b, size_t n, off_t at) override { return step(), SystemCalls::pread(fd, b, n, at); }
  ssize_t pwrite(int fd, const void* d, size_t n, off_t at) override {
    return step(), SystemCalls::pwrite(fd, d, n, at);
  }
  int fsync(int fd) override { return step(), SystemCalls::fsync(fd); }
  int ftruncate(int fd, off_t n) override { return step(), SystemCalls::ftruncate(fd, n); }
  off_t lseek(int fd, off_t at, int w) override { return step(), SystemCalls::lseek(fd, at, w); }
  int fcntlLock(int fd, int c, struct flock* l) override { return step(), SystemCalls::fcntlLock(fd, c, l); }
  int fcntlFlags(int fd, int c, int f) override { return step(), SystemCalls::fcntlFlags(fd, c, f); }
  int fstat(int fd, struct stat* st) override { return step(), SystemCalls::fstat(fd, st); }
  int stat(const char* p, struct stat* st) override { return step(), SystemCalls::stat(p, st); }
  int lstat(const char* p, struct stat* st) override { return step(), SystemCalls::lstat(p, st); }
  int fchmod(int fd, mode_t m) override { return step(), SystemCalls::fchmod(fd, m); }
  int rename(const char* a, const char* b) override { return step(), SystemCalls::rename(a, b); }
  int link(const char* a, const char* b) override { return step(), SystemCalls::link(a, b); }
  int unlink(const char* p) override { return step(), SystemCalls::unlink(p); }
  int mkdir(const char* p, mode_t m) override { return step(), SystemCalls::mkdir(p, m); }
  DIR* opendir(const char* p) override { return step(), SystemCalls::opendir(p); }
  struct dirent* readdir(DIR* d) override { return step(), SystemCalls::readdir(d); }
  int closedir(DIR* d) override { return step(), SystemCalls::closedir(d); }

 private:
  int step() {
    if (left_ > 0 && --left_ == 0) ::_exit(0);
    return 0;
  }
  int left_ = 0;
};

}  // namespace grapplon::testing
