#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/errors.h"

namespace grapplon::platform {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err, const fs::path& path, const char* what) {
  throw DoorError(errorCodeFromErrno(err), 0, std::string(what) + " " + path.string() + ": " + std::strerror(err), err);
}

// Creating a file fails with ENOENT only when its directory is missing: DOS calls that
// "Path not found", not "File not found".
[[noreturn]] void failCreating(int err, const fs::path& path, const char* what) {
  if (err == ENOENT)
    throw DoorError(errc::kPathNotFound, 0, std::string(what) + " " + path.string() + ": " + std::strerror(err), err);
  fail(err, path, what);
}

void writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      fail(err, path, "write");
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace

int openRegularFile(const fs::path& path, int flags, mode_t mode) {
  // Without O_NONBLOCK a FIFO planted under the file's name would block the open until
  // somebody writes to it, and a device might block or do something on open.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // A regular file never blocks, but the descriptor is plain from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
  int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail(err, path, "read");
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(cur));
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

void replaceFileAtomically(const fs::path& path, std::string_view content) {
  // The old file's own permissions are kept; a new file gets what the umask leaves of
  // 0666, as every file the door creates. A symlink in the old file's place is replaced
  // by the rename, never followed: its target's permissions are not taken either.
  std::optional<mode_t> keep;
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) keep = st.st_mode & 07777;
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::random_device rd;
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = dir / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keep ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) failCreating(errno, tmp, "create");
  }
  if (fd < 0) fail(EEXIST, tmp, "create");
  try {
    writeAll(fd, content, tmp);
    if (keep && ::fchmod(fd, *keep) != 0) fail(errno, tmp, "chmod");
    if (::fsync(fd) != 0) fail(errno, tmp, "fsync");
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(err, tmp, "close");
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(err, path, "rename");
  }
}

void appendToFile(const fs::path& path, std::string_view line) {
  // Never through a symlink (another user of a shared game directory could point it at
  // any file the door may write), and only to a regular file.
  int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666);
  if (fd < 0) failCreating(errno, path, "open");  // ELOOP for a symlink: error 75
  try {
    writeAll(fd, line, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

bool fileExists(const fs::path& path, bool ignoreCase) {
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  if (!ignoreCase) return false;
  return fs::exists(findIgnoringCase(path), ec);
}

bool canOpenForReading(const fs::path& path) {
  if (path.empty()) return false;
  int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int deleteFile(const fs::path& path) {
  if (path.empty()) return ENOENT;
  if (::unlink(path.c_str()) != 0) return errno == ENOENT ? 0 : errno;
  return 0;
}

fs::path findIgnoringCase(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path dir = path.parent_path();
  fs::path probe = dir.empty() ? fs::path(".") : dir;
  const std::string want = path.filename().string();
  for (fs::directory_iterator it(probe, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (equalsIgnoreCase(name, want)) return dir.empty() ? fs::path(name) : dir / name;
  }
  return path;
}

}  // namespace grapplon::platform
