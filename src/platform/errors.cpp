/*
 * Turns the errno of a failed file operation into the door's error code through one switch that
 * keeps no state.
 */
#include "platform/errors.h"

#include <cerrno>

namespace grapplon::platform {

int errorCodeFromErrno(int err) {
  switch (err) {
    case ENOENT: return errc::kFileNotFound;
    case ENOTDIR: return errc::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return errc::kPermissionDenied;
    case ENOSPC: return errc::kDiskFull;
#ifdef EDQUOT  // not on Windows
    case EDQUOT: return errc::kDiskFull;
#endif
    case EIO: return errc::kDeviceIoError;
    case ENAMETOOLONG: return errc::kBadFileName;
    case EBADF: return errc::kBadFileNumber;
    // EEXIST, ELOOP, EISDIR and EINVAL all land here as 75.
    default: return errc::kPathFileAccessError;
  }
}

}  // namespace grapplon::platform
