// The file seam on Windows: Win32 handles behind C runtime descriptors, positioned reads
// and writes with OVERLAPPED offsets, LockFileEx byte-range locks, and ReplaceFileW for
// a rename over a file that others have open. Every file is opened with FILE_SHARE_READ,
// FILE_SHARE_WRITE and FILE_SHARE_DELETE: other nodes keep the roster open while a
// compaction replaces it, and a scratch file is renamed while it is still open.
// Failures set errno to the POSIX value the shared code expects.
#include "platform/system_calls.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

namespace grapplon::platform {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring utf16(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring out(static_cast<size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  return out;
}

namespace {

int errnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING: return EAGAIN;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return EOPNOTSUPP;
    default: return EIO;
  }
}

// errno from the last Win32 error; -1 for the call's result.
int failed() {
  errno = errnoFor(GetLastError());
  return -1;
}

HANDLE handleOf(int fd) {
  const intptr_t h = _get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

OVERLAPPED at(off_t offset) {
  OVERLAPPED ov{};
  const auto u = static_cast<unsigned long long>(offset);
  ov.Offset = static_cast<DWORD>(u & 0xffffffffu);
  ov.OffsetHigh = static_cast<DWORD>(u >> 32);
  return ov;
}

DWORD chunk(size_t size) { return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size); }

void fillStatus(const BY_HANDLE_FILE_INFORMATION& info, struct stat* st) {
  *st = {};
  const bool dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  st->st_mode = static_cast<unsigned short>((dir ? S_IFDIR : S_IFREG) | 0444 | (readOnly ? 0 : 0222) | (dir ? 0111 : 0));
  st->st_size = static_cast<off_t>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  st->st_nlink = static_cast<short>(info.nNumberOfLinks);
  // The volume and the 64-bit file index name the file; see sameFile.
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  st->st_dev = info.dwVolumeSerialNumber;
  st->st_ino = static_cast<unsigned short>(index & 0xffff);
  st->st_rdev = static_cast<unsigned int>((index >> 16) & 0xffffffffu);
  st->st_uid = static_cast<short>((index >> 48) & 0xffff);
  ULARGE_INTEGER t;
  t.LowPart = info.ftLastWriteTime.dwLowDateTime;
  t.HighPart = info.ftLastWriteTime.dwHighDateTime;
  st->st_mtime = static_cast<time_t>((t.QuadPart - 116444736000000000ull) / 10000000ull);
}

int statusOfHandle(HANDLE h, struct stat* st) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: *st = {}; st->st_mode = S_IFCHR | 0666; return 0;
    case FILE_TYPE_PIPE: *st = {}; st->st_mode = S_IFIFO | 0666; return 0;
    default: errno = EBADF; return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return failed();
  fillStatus(info, st);
  // A file deleted while open keeps its name until the last handle closes: it counts as
  // having no name left, as an unlinked file does on POSIX.
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending)
    st->st_nlink = 0;
  return 0;
}

int statusOfPath(const char* path, struct stat* st, bool ofLink) {
  const std::wstring wide = utf16(path);
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (ofLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) {
    errno = errnoFor(error);
    return -1;
  }
  fillStatus(info, st);
  if (ofLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) st->st_mode = S_IFLNK | 0777;
  return 0;
}

}  // namespace

namespace {

// A mode that gives the group and others nothing (0600, a secret's) is, on Windows, an
// access list of the door's user, SYSTEM and the Administrators alone, not inherited from
// the folder. The security descriptor of such a list (LocalFree it), or nullptr.
PSECURITY_DESCRIPTOR ownerOnlyDescriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  BYTE user[256];
  DWORD size = 0;
  const bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  CloseHandle(token);
  LPWSTR sid = nullptr;
  if (!known || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) return nullptr;
  const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")(A;;FA;;;SY)(A;;FA;;;BA)";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return nullptr;
  return sd;
}

bool ownerOnly(mode_t mode) { return (mode & 077) == 0; }

}  // namespace

int SystemCalls::open(const char* path, int flags, mode_t mode) {
  if (flags & O_DIRECTORY) {  // a directory is never flushed on Windows (see syncDirectory)
    errno = EOPNOTSUPP;
    return -1;
  }
  const std::wstring wide = utf16(path);
  const int how = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD access = how == O_RDONLY ? GENERIC_READ : how == O_WRONLY ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  if (flags & O_APPEND) {
    // Appending data only: every write lands at the end, as one, whoever else appends.
    access &= ~static_cast<DWORD>(GENERIC_WRITE);
    access |= FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
  }
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL)) disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC)) disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT) disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC) disposition = TRUNCATE_EXISTING;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if ((flags & O_CREAT) && !(mode & 0200)) attributes = FILE_ATTRIBUTE_READONLY;
  if (flags & O_NOFOLLOW) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  PSECURITY_DESCRIPTOR secret = (flags & O_CREAT) && ownerOnly(mode) ? ownerOnlyDescriptor() : nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), secret, (flags & O_CLOEXEC) ? FALSE : TRUE};
  HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         disposition, attributes, nullptr);
  if (secret != nullptr) LocalFree(secret);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD found = GetFileAttributesW(wide.c_str());
    errno = error == ERROR_ACCESS_DENIED && found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY)
                ? EISDIR
                : errnoFor(error);
    return -1;
  }
  if (flags & O_NOFOLLOW) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      errno = ELOOP;
      return -1;
    }
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (how == O_RDONLY ? _O_RDONLY : 0));
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int SystemCalls::close(int fd) { return ::_close(fd); }

ssize_t SystemCalls::read(int fd, void* buffer, size_t size) {
  DWORD got = 0;
  if (ReadFile(handleOf(fd), buffer, chunk(size), &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  errno = errnoFor(error);
  return -1;
}

ssize_t SystemCalls::write(int fd, const void* data, size_t size) {
  DWORD put = 0;
  if (!WriteFile(handleOf(fd), data, chunk(size), &put, nullptr)) return failed();
  return put;
}

ssize_t SystemCalls::pread(int fd, void* buffer, size_t size, off_t offset) {
  OVERLAPPED ov = at(offset);
  DWORD got = 0;
  if (ReadFile(handleOf(fd), buffer, chunk(size), &got, &ov)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  return failed();
}

ssize_t SystemCalls::pwrite(int fd, const void* data, size_t size, off_t offset) {
  OVERLAPPED ov = at(offset);
  DWORD put = 0;
  if (!WriteFile(handleOf(fd), data, chunk(size), &put, &ov)) return failed();
  return put;
}

int SystemCalls::fsync(int fd) { return FlushFileBuffers(handleOf(fd)) ? 0 : failed(); }

int SystemCalls::ftruncate(int fd, off_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end) ? 0 : failed();
}

off_t SystemCalls::lseek(int fd, off_t offset, int whence) {
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;  // no look for data or holes
    return -1;
  }
  LARGE_INTEGER to{}, now{};
  to.QuadPart = offset;
  const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handleOf(fd), to, &now, method)) return failed();
  return static_cast<off_t>(now.QuadPart);
}

int SystemCalls::fcntlLock(int fd, int command, struct flock* lock) {
  if ((command != F_OFD_SETLK && command != F_OFD_SETLKW) || lock->l_whence != SEEK_SET || lock->l_start < 0 ||
      lock->l_len < 0) {
    errno = EINVAL;
    return -1;
  }
  // A length of 0 reaches to the end of any file: the rest of the 64-bit range.
  const unsigned long long start = static_cast<unsigned long long>(lock->l_start);
  const unsigned long long length = lock->l_len == 0 ? ~0ull - start : static_cast<unsigned long long>(lock->l_len);
  OVERLAPPED ov = at(lock->l_start);
  const DWORD low = static_cast<DWORD>(length & 0xffffffffu), high = static_cast<DWORD>(length >> 32);
  HANDLE h = handleOf(fd);
  if (lock->l_type == F_UNLCK) return UnlockFileEx(h, 0, low, high, &ov) ? 0 : failed();
  DWORD flags = lock->l_type == F_WRLCK ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (command == F_OFD_SETLK) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  return LockFileEx(h, flags, 0, low, high, &ov) ? 0 : failed();
}

int SystemCalls::fcntlFlags(int fd, int command, int) {
  // No descriptor flags to keep on Windows: files never block.
  if (handleOf(fd) == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return command == F_GETFL ? 0 : 0;
}

int SystemCalls::fstat(int fd, struct stat* st) { return statusOfHandle(handleOf(fd), st); }
int SystemCalls::stat(const char* path, struct stat* st) { return statusOfPath(path, st, false); }
int SystemCalls::lstat(const char* path, struct stat* st) { return statusOfPath(path, st, true); }

int SystemCalls::fchmod(int fd, mode_t mode) {
  // Windows keeps one permission bit of its own: read-only.
  FILE_BASIC_INFO basic{};
  HANDLE h = handleOf(fd);
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return failed();
  const DWORD before = basic.FileAttributes;
  if (mode & 0200)
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  else
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (basic.FileAttributes != before && !SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic))
    return failed();
  if (!ownerOnly(mode)) return 0;
  // A secret's mode: the access list becomes the door's user's, SYSTEM's and the
  // Administrators' alone (through a handle that may change it).
  PSECURITY_DESCRIPTOR sd = ownerOnlyDescriptor();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  const HANDLE changer = ReOpenFile(h, READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  DWORD result = ERROR_INVALID_HANDLE;
  if (sd != nullptr && changer != INVALID_HANDLE_VALUE && GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
    result = SetSecurityInfo(changer, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, dacl, nullptr);
  if (changer != INVALID_HANDLE_VALUE) CloseHandle(changer);
  if (sd != nullptr) LocalFree(sd);
  if (result == ERROR_SUCCESS) return 0;
  SetLastError(result);
  return failed();
}

int SystemCalls::rename(const char* from, const char* to) {
  const std::wstring source = utf16(from), target = utf16(to);
  // MoveFileEx cannot replace a file that another process has open; ReplaceFileW can,
  // when every opener shares delete access (as every open here does).
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;  // a file never replaces a folder
    return -1;
  }
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
      return 0;
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failed();
  }
  return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : failed();
}

int SystemCalls::link(const char* from, const char* to) {
  return CreateHardLinkW(utf16(to).c_str(), utf16(from).c_str(), nullptr) ? 0 : failed();
}

int SystemCalls::unlink(const char* path) { return DeleteFileW(utf16(path).c_str()) ? 0 : failed(); }

int SystemCalls::mkdir(const char* path, mode_t) {
  return CreateDirectoryW(utf16(path).c_str(), nullptr) ? 0 : failed();
}

namespace {
// What opendir hands out on Windows: a FindFirstFileW listing and the entry readdir
// fills with each name in UTF-8.
struct Listing {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found{};
  bool pending = true;  // found holds a name not yet given out
  struct dirent entry {};
};
}  // namespace

DIR* SystemCalls::opendir(const char* path) {
  auto* listing = new Listing;
  listing->find = FindFirstFileExW((utf16(path) + L"\\*").c_str(), FindExInfoBasic, &listing->found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (listing->find == INVALID_HANDLE_VALUE) {
    const int err = errnoFor(GetLastError());
    delete listing;
    errno = err;
    return nullptr;
  }
  return reinterpret_cast<DIR*>(listing);
}

struct dirent* SystemCalls::readdir(DIR* dir) {
  auto* listing = reinterpret_cast<Listing*>(dir);
  if (!listing->pending && !FindNextFileW(listing->find, &listing->found)) return nullptr;
  listing->pending = false;
  const std::string name = utf8(listing->found.cFileName);
  const size_t n = std::min(name.size(), sizeof listing->entry.d_name - 1);
  std::memcpy(listing->entry.d_name, name.data(), n);
  listing->entry.d_name[n] = '\0';
  listing->entry.d_namlen = static_cast<unsigned short>(n);
  return &listing->entry;
}

int SystemCalls::closedir(DIR* dir) {
  auto* listing = reinterpret_cast<Listing*>(dir);
  FindClose(listing->find);
  delete listing;
  return 0;
}

int SystemCalls::kill(pid_t pid, int signal) {
  // Only whether the process is there (signal 0): Windows has no signals to send.
  if (signal != 0) {
    errno = EINVAL;
    return -1;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EPERM : ESRCH;
    return -1;
  }
  DWORD status = 0;
  const BOOL known = GetExitCodeProcess(process, &status);
  CloseHandle(process);
  if (known && status == STILL_ACTIVE) return 0;
  errno = ESRCH;
  return -1;
}

int SystemCalls::clockGetTime(clockid_t clock, struct timespec* now) { return ::clock_gettime(clock, now); }

int SystemCalls::poll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  if (count != 0) return WSAPoll(fds, count, timeoutMilliseconds);
  Sleep(timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds));
  return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev && a.st_uid == b.st_uid;
}

SystemCalls& realSystemCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace grapplon::platform
