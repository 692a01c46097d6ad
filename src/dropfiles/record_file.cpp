// Locked reads and writes of one record of a shared file.
#include "dropfiles/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/files.h"

namespace grapplon::dropfiles {
namespace {

[[noreturn]] void fail(int err, int location, const std::filesystem::path& path, const char* what) {
  throw platform::DoorError(platform::errorCodeFromErrno(err), location,
                            std::string(what) + " " + path.string() + ": " + std::strerror(err), err);
}

// An open descriptor with a lock on one byte range, both released on destruction.
class LockedRange {
 public:
  LockedRange(const std::filesystem::path& path, bool forWriting, off_t start, off_t length, int location)
      : path_(path), location_(location) {
    // The BBS's user file: a FIFO or a device in its place is refused, not waited on.
    fd_ = platform::openRegularFile(path, forWriting ? O_RDWR : O_RDONLY);
    if (fd_ < 0) fail(errno, location, path, "open");
    struct flock lock{};
    lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    while (::fcntl(fd_, F_SETLKW, &lock) != 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd_);
      fail(err, location, path, "lock");
    }
  }
  ~LockedRange() { ::close(fd_); }  // closing drops the lock
  LockedRange(const LockedRange&) = delete;
  LockedRange& operator=(const LockedRange&) = delete;

  std::string read(off_t start, size_t size) const {
    std::string out(size, '\0');
    size_t got = 0;
    while (got < size) {
      ssize_t n = ::pread(fd_, out.data() + got, size - got, start + static_cast<off_t>(got));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, location_, path_, "read");
      }
      if (n == 0) {
        throw platform::DoorError(platform::errc::kInputPastEnd, location_,
                                  "record past the end of " + path_.string());
      }
      got += static_cast<size_t>(n);
    }
    return out;
  }

  void write(off_t start, const std::string& data) const {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, start + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, location_, path_, "write");
      }
      done += static_cast<size_t>(n);
    }
    if (::fsync(fd_) != 0) fail(errno, location_, path_, "fsync");
  }

 private:
  std::filesystem::path path_;
  int location_;
  int fd_ = -1;
};

off_t recordStart(int32_t recordNo, size_t size, int location) {
  if (recordNo < 1) {
    throw platform::DoorError(platform::errc::kBadRecordNumber, location,
                              "bad user record number " + std::to_string(recordNo));
  }
  return static_cast<off_t>(recordNo - 1) * static_cast<off_t>(size);
}

}  // namespace

std::string readSharedRecord(const std::filesystem::path& path, int32_t recordNo, size_t size, int location) {
  off_t start = recordStart(recordNo, size, location);
  LockedRange range(path, false, start, static_cast<off_t>(size), location);
  return range.read(start, size);
}

void updateSharedRecord(const std::filesystem::path& path, int32_t recordNo, size_t size, int location,
                        const std::function<std::string(std::string)>& change) {
  off_t start = recordStart(recordNo, size, location);
  LockedRange range(path, true, start, static_cast<off_t>(size), location);
  std::string updated = change(range.read(start, size));
  if (updated.size() != size) throw std::logic_error("a changed record must keep its size");
  range.write(start, updated);
}

}  // namespace grapplon::dropfiles
