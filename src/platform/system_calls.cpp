/*
 * Passes file, directory, process and clock requests straight to the system, leaving results and
 * errno as the system set them. Nothing is retried, so interrupted calls and short reads or writes
 * are for the caller to handle. Code reaches the shared instance through realSystemCalls.
 */
#include "platform/system_calls.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace grapplon::platform {

int SystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int SystemCalls::close(int fd) { return ::close(fd); }
ssize_t SystemCalls::read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t SystemCalls::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
// Reads at `at` without moving the descriptor's own position.
ssize_t SystemCalls::pread(int fd, void* buffer, size_t size, off_t at) { return ::pread(fd, buffer, size, at); }
ssize_t SystemCalls::pwrite(int fd, const void* data, size_t size, off_t at) {
  return ::pwrite(fd, data, size, at);
}
int SystemCalls::fsync(int fd) { return ::fsync(fd); }
int SystemCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
off_t SystemCalls::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
// The system's fcntl takes a third argument of varying type; this form passes a lock record, the
// next one an integer.
int SystemCalls::fcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int SystemCalls::fcntlFlags(int fd, int command, int flags) { return ::fcntl(fd, command, flags); }
int SystemCalls::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int SystemCalls::stat(const char* path, struct stat* st) { return ::stat(path, st); }
// Describes a symbolic link itself, where stat follows it.
int SystemCalls::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int SystemCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::rename(const char* from, const char* to) { return std::rename(from, to); }
// Fails when `to` exists, whereas rename replaces it.
int SystemCalls::link(const char* from, const char* to) { return ::link(from, to); }
int SystemCalls::unlink(const char* path) { return ::unlink(path); }
int SystemCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
DIR* SystemCalls::opendir(const char* path) { return ::opendir(path); }
// Null means the end or an error; only errno, cleared beforehand, tells them apart.
struct dirent* SystemCalls::readdir(DIR* dir) { return ::readdir(dir); }
int SystemCalls::closedir(DIR* dir) { return ::closedir(dir); }
int SystemCalls::kill(pid_t pid, int signal) { return ::kill(pid, signal); }
int SystemCalls::poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  return ::poll(fds, count, timeoutMilliseconds);
}
int SystemCalls::clockGetTime(clockid_t clock, struct timespec* now) { return ::clock_gettime(clock, now); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Made on the first call and kept until the program ends, so the reference may be held.
SystemCalls& realSystemCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace grapplon::platform
