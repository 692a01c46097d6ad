/*
 * Passes system calls on to the real ones, except where a test has planned a failure, a short
 * write or a full disk. Each override first asks failing(), which logs and counts the call and
 * sets errno when its turn has come. Writes that get past this are then cut to what allowed()
 * grants. Plans are made relative to the calls already counted, so a test can set up its files
 * first and plan the fault afterwards.
 */
#include "support/faulty_system_calls.h"

#include <algorithm>
#include <cerrno>

namespace grapplon::testing {

// The names are indexed by the value of Call, so their order must follow the enumerators.
const char* callName(Call call) {
  static const char* const names[] = {"open", "close", "read", "write", "pread", "pwrite", "fsync", "ftruncate",
                                      "lock", "flags", "fstat", "stat", "lstat", "fchmod", "rename", "link", "unlink",
                                      "mkdir", "opendir", "readdir", "closedir", "kill"};
  return names[static_cast<int>(call)];
}

// Counted from now, starting at 1: after 3 opens, nth 1 plans the fourth. An nth of 0 names a call
// already past and never fires.
void FaultySystemCalls::failNth(Call call, int nth, int err) { failAt_[call][seen_[call] + nth] = err; }
void FaultySystemCalls::failNthOfAny(int nth, int err) { failAnyAt_[seenAny_ + nth] = err; }
// write and pwrite share this count.
void FaultySystemCalls::shortenNthWrite(int nth, size_t bytes) { shortAt_[writes_ + nth] = bytes; }

// The room starts at this call; bytes written earlier do not use it up.
void FaultySystemCalls::fillDiskAfter(size_t bytes, int err) {
  filling_ = true;
  room_ = bytes;
  fullErr_ = err;
}

// Empties only the log. Counts and planned faults stay, so numbering goes on.
void FaultySystemCalls::clear() { log_.clear(); }

// Counts a call in both series even when it fails. A plan for any call overrides one for this
// kind, and an error of 0 amounts to no failure.
bool FaultySystemCalls::failing(Call call) {
  log_.push_back(call);
  const int nth = ++seen_[call];
  const int any = ++seenAny_;
  int err = 0;
  if (auto it = failAt_[call].find(nth); it != failAt_[call].end()) err = it->second;
  if (auto it = failAnyAt_.find(any); it != failAnyAt_.end()) err = it->second;
  if (err == 0) return false;
  errno = err;
  return true;
}

// The smaller limit wins: of 100 bytes, a cut to 40 and room for 25 let 25 through.
size_t FaultySystemCalls::allowed(size_t size) {
  const int nth = ++writes_;
  if (auto it = shortAt_.find(nth); it != shortAt_.end()) size = std::min(size, it->second);
  if (filling_) size = std::min(size, room_);
  return size;
}

// A planned failure never reaches the system, so not even a creating open leaves a file behind.
int FaultySystemCalls::open(const char* path, int flags, mode_t mode) {
  return failing(Call::open) ? -1 : SystemCalls::open(path, flags, mode);
}
int FaultySystemCalls::close(int fd) {
  if (failing(Call::close)) {
    SystemCalls::close(fd);  // as on Linux: the descriptor is gone even when close fails
    return -1;
  }
  return SystemCalls::close(fd);
}
ssize_t FaultySystemCalls::read(int fd, void* buffer, size_t size) {
  return failing(Call::read) ? -1 : SystemCalls::read(fd, buffer, size);
}
ssize_t FaultySystemCalls::write(int fd, const void* data, size_t size) {
  // Returns before allowed(), so a failed write does not count towards shortenNthWrite.
  if (failing(Call::write)) return -1;
  const size_t n = allowed(size);
  // Nothing fits any more. A write of zero bytes is not an error and goes through.
  if (n == 0 && size > 0) {
    errno = fullErr_;
    return -1;
  }
  const ssize_t done = SystemCalls::write(fd, data, n);
  // Only bytes really written use up room: with 10 left, a write of 16 returns 10 and the next one
  // fails.
  if (filling_ && done > 0) room_ -= static_cast<size_t>(done);
  return done;
}
ssize_t FaultySystemCalls::pread(int fd, void* buffer, size_t size, off_t at) {
  return failing(Call::pread) ? -1 : SystemCalls::pread(fd, buffer, size, at);
}
ssize_t FaultySystemCalls::pwrite(int fd, const void* data, size_t size, off_t at) {
  // The same steps as write, drawing on the same room and the same count, so a test can mix both.
  if (failing(Call::pwrite)) return -1;
  const size_t n = allowed(size);
  if (n == 0 && size > 0) {
    errno = fullErr_;
    return -1;
  }
  const ssize_t done = SystemCalls::pwrite(fd, data, n, at);
  if (filling_ && done > 0) room_ -= static_cast<size_t>(done);
  return done;
}
int FaultySystemCalls::fsync(int fd) { return failing(Call::fsync) ? -1 : SystemCalls::fsync(fd); }
int FaultySystemCalls::ftruncate(int fd, off_t length) {
  return failing(Call::ftruncate) ? -1 : SystemCalls::ftruncate(fd, length);
}
int FaultySystemCalls::fcntlLock(int fd, int command, struct flock* lock) {
  return failing(Call::lock) ? -1 : SystemCalls::fcntlLock(fd, command, lock);
}
int FaultySystemCalls::fcntlFlags(int fd, int command, int flags) {
  return failing(Call::flags) ? -1 : SystemCalls::fcntlFlags(fd, command, flags);
}
int FaultySystemCalls::fstat(int fd, struct stat* st) { return failing(Call::fstat) ? -1 : SystemCalls::fstat(fd, st); }
int FaultySystemCalls::stat(const char* path, struct stat* st) {
  return failing(Call::stat) ? -1 : SystemCalls::stat(path, st);
}
int FaultySystemCalls::lstat(const char* path, struct stat* st) {
  return failing(Call::lstat) ? -1 : SystemCalls::lstat(path, st);
}
int FaultySystemCalls::fchmod(int fd, mode_t mode) { return failing(Call::fchmod) ? -1 : SystemCalls::fchmod(fd, mode); }
// On a planned failure both names stay as they were.
int FaultySystemCalls::rename(const char* from, const char* to) {
  return failing(Call::rename) ? -1 : SystemCalls::rename(from, to);
}
int FaultySystemCalls::link(const char* from, const char* to) {
  return failing(Call::link) ? -1 : SystemCalls::link(from, to);
}
int FaultySystemCalls::unlink(const char* path) { return failing(Call::unlink) ? -1 : SystemCalls::unlink(path); }

int FaultySystemCalls::mkdir(const char* path, mode_t mode) {
  return failing(Call::mkdir) ? -1 : SystemCalls::mkdir(path, mode);
}
DIR* FaultySystemCalls::opendir(const char* path) {
  return failing(Call::opendir) ? nullptr : SystemCalls::opendir(path);
}
// A null result also means the end of the directory; only errno tells the two apart, so a caller
// has to zero it before the call.
struct dirent* FaultySystemCalls::readdir(DIR* dir) {
  return failing(Call::readdir) ? nullptr : SystemCalls::readdir(dir);
}
int FaultySystemCalls::closedir(DIR* dir) {
  if (failing(Call::closedir)) {
    SystemCalls::closedir(dir);  // the stream is gone whatever closedir says
    return -1;
  }
  return SystemCalls::closedir(dir);
}
// When this fails, no signal is sent.
int FaultySystemCalls::kill(pid_t pid, int signal) {
  return failing(Call::kill) ? -1 : SystemCalls::kill(pid, signal);
}

}  // namespace grapplon::testing
