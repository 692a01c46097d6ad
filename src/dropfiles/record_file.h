// One fixed-size record of a file that other nodes share (the PCBoard user file), read
// and changed in place under a lock on that record's bytes (a platform::LockedFile), so
// that the records of other callers are never touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace grapplon::dropfiles {

// Record `recordNo` (the first is 1) of `size` bytes, read under a shared lock. A record
// number below 1 raises DoorError 63, a file too short for the record 62, a file that
// cannot be opened the matching error (53 when missing); `location` goes with them.
std::string readSharedRecord(const std::filesystem::path& path, int32_t recordNo, size_t size, int location);
// Under an exclusive lock on the record: reads it, hands it to `change` and writes what
// that returns (same size) back in place, flushed to disk. Errors as above.
void updateSharedRecord(const std::filesystem::path& path, int32_t recordNo, size_t size, int location,
                        const std::function<std::string(std::string)>& change);

}  // namespace grapplon::dropfiles
