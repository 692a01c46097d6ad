// The two ways a run ends early: a DoorError (a run-time failure with the door's error
// code and a location number) and SessionEnd (the orderly end, caught only by main).
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace grapplon::platform {

// Error codes of the door's error-name table.
namespace errc {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace errc

// A run-time failure. `code` is the door's error number, `location` the program location
// number shown in the error log (0 when none). errno, when the failure came from the OS,
// is kept for the log.
class DoorError : public std::runtime_error {
 public:
  DoorError(int code, int location, std::string what = {}, int sysErrno = 0,
            std::source_location where = std::source_location::current())
      : std::runtime_error(what.empty() ? "door error " + std::to_string(code) : what),
        code_(code), location_(location), sysErrno_(sysErrno), where_(where) {}
  int code() const { return code_; }
  int location() const { return location_; }
  int sysErrno() const { return sysErrno_; }
  const std::source_location& where() const { return where_; }

 private:
  int code_;
  int location_;
  int sysErrno_;
  std::source_location where_;
};

// Maps an errno value from a failed file operation to the door's error code.
int errorCodeFromErrno(int err);

// Thrown by a wait that a hang-up (SIGHUP, SIGTERM) ended before it was done, such as a
// wait for another node's lock that outlasted its bound after the hang-up: the session
// ends as a hang-up does.
struct HangupWhileWaiting : std::runtime_error {
  HangupWhileWaiting() : std::runtime_error("a hang-up ended the wait") {}
  explicit HangupWhileWaiting(const std::string& what) : std::runtime_error(what) {}
};

// Thrown by endSession and errorReport once their work is done; only main catches it.
struct SessionEnd {
  int exitCode = 0;
};

}  // namespace grapplon::platform
