#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/errors.h"
#include "platform/locked_file.h"
#include "platform/text.h"

namespace grapplon::platform {
namespace fs = std::filesystem;

namespace {

std::string failureText(int err, const fs::path& path, const char* what) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

void writeAll(SystemCalls& calls, int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t n = retryingOnSignal([&] { return calls.write(fd, data.data(), data.size()); });
    if (n < 0) failFileOperation(errno, path, "write");
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Flushes a directory, so that a rename or link in it survives a crash; best effort
// (not every file system can).
void syncDirectory(SystemCalls& calls, const fs::path& dir) {
  const int fd = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  calls.fsync(fd);
  calls.close(fd);
}

fs::path directoryOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

}  // namespace

int openRegularFile(const fs::path& path, int flags, mode_t mode, SystemCalls& calls) {
  // Without O_NONBLOCK a FIFO planted under the file's name would block the open until
  // somebody writes to it, and a device might block or do something on open.
  const int fd = retryingOnSignal([&] { return calls.open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode); });
  if (fd < 0) return -1;
  struct stat st {};
  if (retryingOnSignal([&] { return calls.fstat(fd, &st); }) != 0) {
    const int err = errno;
    calls.close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    calls.close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // A regular file never blocks, but the descriptor is plain from here on.
  const int status = calls.fcntlFlags(fd, F_GETFL, 0);
  if (status >= 0) calls.fcntlFlags(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
  SystemCalls& calls = realSystemCalls();
  const int fd = openRegularFile(path, O_RDONLY, 0, calls);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = retryingOnSignal([&] { return calls.read(fd, buf, sizeof buf); });
    if (n < 0) {
      const int err = errno;
      calls.close(fd);
      failFileOperation(err, path, "read");
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  calls.close(fd);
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

void failFileOperation(int err, const fs::path& path, const char* what, int location) {
  throw DoorError(errorCodeFromErrno(err), location, failureText(err, path, what), err);
}

void failCreating(int err, const fs::path& path, const char* what, int location) {
  if (err == ENOENT) throw DoorError(errc::kPathNotFound, location, failureText(err, path, what), err);
  failFileOperation(err, path, what, location);
}

void replaceFileAtomically(const fs::path& path, std::string_view content, const ReplaceOptions& options,
                           SystemCalls& calls) {
  auto stage = [&](ReplaceStage s) {
    if (options.onStage) options.onStage(s);
  };
  // The old file's own permissions are kept; a new file gets what the umask leaves of
  // 0666, as every file the door creates. A symlink in the old file's place is replaced
  // by the rename, never followed: its target's permissions are not taken either.
  std::optional<mode_t> keep;
  struct stat st {};
  if (retryingOnSignal([&] { return calls.lstat(path.c_str(), &st); }) == 0 && S_ISREG(st.st_mode))
    keep = st.st_mode & 07777;
  const fs::path dir = directoryOf(path);
  const LockedFile::Access access = keep ? LockedFile::Access::createNew : LockedFile::Access::createNewShared;

  LockedFile scratch;
  if (!options.scratchName.empty()) {
    const fs::path name = dir / options.scratchName;
    calls.unlink(name.c_str());  // left by a replacement that was cut off; never the file itself
    scratch = LockedFile::open(name, access, 0, calls);
  } else {
    std::random_device rd;
    for (int attempt = 0; !scratch.isOpen(); ++attempt) {
      const fs::path name = dir / ("." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                                   std::to_string(rd() % 1000000));
      try {
        scratch = LockedFile::open(name, access, 0, calls);
      } catch (const DoorError& e) {
        if (e.sysErrno() != EEXIST || attempt == 99) throw;
      }
    }
  }
  const fs::path scratchPath = scratch.path();
  try {
    stage(ReplaceStage::scratchCreated);
    const size_t half = content.size() / 2;
    scratch.writeExactly(content.data(), half, 0);
    stage(ReplaceStage::halfWritten);
    scratch.writeExactly(content.data() + half, content.size() - half, static_cast<off_t>(half));
    if (keep) scratch.setPermissions(*keep);
    scratch.sync();
    scratch.closeReportingErrors();
    stage(ReplaceStage::scratchWritten);
    if (retryingOnSignal([&] { return calls.rename(scratchPath.c_str(), path.c_str()); }) != 0)
      failFileOperation(errno, path, "rename");
  } catch (...) {
    scratch.close();
    calls.unlink(scratchPath.c_str());
    throw;
  }
  syncDirectory(calls, dir);
  stage(ReplaceStage::renamed);
}

bool createFileWhole(const fs::path& path, std::string_view content, SystemCalls& calls) {
  const fs::path tmp = directoryOf(path) / ("." + path.filename().string() + ".new" + std::to_string(::getpid()));
  calls.unlink(tmp.c_str());
  {
    LockedFile scratch = LockedFile::open(tmp, LockedFile::Access::createNewShared, 0, calls);
    try {
      scratch.writeExactly(content.data(), content.size(), 0);
      scratch.sync();
      scratch.closeReportingErrors();
    } catch (...) {
      scratch.close();
      calls.unlink(tmp.c_str());
      throw;
    }
  }
  const int linked = calls.link(tmp.c_str(), path.c_str());
  const int err = errno;
  calls.unlink(tmp.c_str());
  if (linked == 0) {
    syncDirectory(calls, directoryOf(path));
    return true;
  }
  if (err == EEXIST) return false;
  if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) failFileOperation(err, path, "link");

  // A file system without hard links: create the file exclusively and fill it.
  LockedFile file;
  try {
    file = LockedFile::open(path, LockedFile::Access::createNewShared, 0, calls);
  } catch (const DoorError& e) {
    if (e.sysErrno() == EEXIST) return false;
    throw;
  }
  file.writeExactly(content.data(), content.size(), 0);
  file.closeReportingErrors();
  return true;
}

void appendToFile(const fs::path& path, std::string_view line) {
  SystemCalls& calls = realSystemCalls();
  // Never through a symlink (another user of a shared game directory could point it at
  // any file the door may write), and only to a regular file.
  const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666, calls);
  if (fd < 0) failCreating(errno, path, "open");  // ELOOP for a symlink: error 75
  try {
    writeAll(calls, fd, line, path);
  } catch (...) {
    calls.close(fd);
    throw;
  }
  calls.close(fd);
}

bool fileExists(const fs::path& path, bool ignoreCase) {
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  if (!ignoreCase) return false;
  return fs::exists(findIgnoringCase(path), ec);
}

bool canOpenForReading(const fs::path& path) {
  if (path.empty()) return false;
  SystemCalls& calls = realSystemCalls();
  const int fd = openRegularFile(path, O_RDONLY, 0, calls);
  if (fd < 0) return false;
  calls.close(fd);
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
    if (equalsIgnoringCase(name, want)) return dir.empty() ? fs::path(name) : dir / name;
  }
  return path;
}

}  // namespace grapplon::platform
