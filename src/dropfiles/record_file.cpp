// Locked reads and writes of one record of a shared file.
#include "dropfiles/record_file.h"

#include <stdexcept>

#include "platform/errors.h"
#include "platform/locked_file.h"

namespace grapplon::dropfiles {
namespace {

using platform::LockedFile;
using platform::LockKind;

off_t recordStart(int32_t recordNo, size_t size, int location) {
  if (recordNo < 1) {
    throw platform::DoorError(platform::errc::kBadRecordNumber, location,
                              "bad user record number " + std::to_string(recordNo));
  }
  // Record 1 starts at byte 0, and record 3 of 400 bytes at 800. Both factors are off_t before
  // they are multiplied, so the product is not formed in 32-bit arithmetic.
  return static_cast<off_t>(recordNo - 1) * static_cast<off_t>(size);
}

// Takes no lock itself; both callers lock these bytes first.
std::string readRecord(const LockedFile& file, off_t start, size_t size) {
  std::string out(size, '\0');
  file.readExactly(out.data(), size, start);
  return out;
}

}  // namespace

// The record number is checked before the file is opened. The lock is a named local so that it
// lasts until the bytes have been read.
std::string readSharedRecord(const std::filesystem::path& path, int32_t recordNo, size_t size, int location) {
  const off_t start = recordStart(recordNo, size, location);
  const LockedFile file = LockedFile::open(path, LockedFile::Access::read, location);
  const auto lock = file.lock(LockKind::shared, start, static_cast<off_t>(size));
  return readRecord(file, start, size);
}

// One exclusive lock spans the read, the change and the write, so that no other node's locked
// update can fall in between and be lost. `change` runs while others wait.
void updateSharedRecord(const std::filesystem::path& path, int32_t recordNo, size_t size, int location,
                        const std::function<std::string(std::string)>& change) {
  const off_t start = recordStart(recordNo, size, location);
  const LockedFile file = LockedFile::open(path, LockedFile::Access::readWrite, location);
  const auto lock = file.lock(LockKind::exclusive, start, static_cast<off_t>(size));
  const std::string updated = change(readRecord(file, start, size));
  // Tested before writing: a longer text would run into the next caller's record. If this or
  // `change` throws, the record stays as it was.
  if (updated.size() != size) throw std::logic_error("a changed record must keep its size");
  file.writeExactly(updated.data(), size, start);
  file.sync();
}

}  // namespace grapplon::dropfiles
