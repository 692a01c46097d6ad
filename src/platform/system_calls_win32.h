// The POSIX names the file seam (system_calls.h) speaks in, for the Windows build, where
// the C runtime lacks them: record-lock and flag commands, open flags of our own, the
// descriptor set of poll. system_calls_win32.cpp gives them their meaning with Win32
// handles, LockFileEx and ReplaceFileW; everywhere else the seam reads as on Linux.
#pragma once

#include <winsock2.h>  // struct pollfd, as the seam's poll takes it
#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
// With 64-bit offsets mingw's unistd.h makes ftruncate a macro, which would rename the
// seam's member of that name in some files and not in others.
#undef ftruncate

#include <cstdint>
#include <string>

// Open flags the C runtime has no bits for; they are read by SystemCalls::open alone.
#define O_CLOEXEC _O_NOINHERIT
#define O_NOFOLLOW 0x01000000
#define O_NONBLOCK 0x02000000
#define O_DIRECTORY 0x04000000
// fcntl commands and lock types, as SystemCalls::fcntlFlags and fcntlLock take them.
#define F_GETFL 3
#define F_SETFL 4
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2
#define F_OFD_SETLK 37
#define F_OFD_SETLKW 38
// lseek's look for data: not known on Windows (the call fails with EINVAL).
#define SEEK_DATA 3
#define S_IFLNK 0xA000
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)

using nfds_t = unsigned long;

// A byte range lock as fcntl takes it; l_len 0 reaches to the end of any file.
struct flock {
  short l_type;
  short l_whence;
  off_t l_start;
  off_t l_len;
  int l_pid;
};

namespace grapplon::platform {
// UTF-16 (a path as Windows and std::filesystem hold it) to UTF-8, and back.
std::string utf8(const wchar_t* text);
std::wstring utf16(const char* text);
}  // namespace grapplon::platform
