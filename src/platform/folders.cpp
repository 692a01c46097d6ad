/*
 * Looks at names with lstat and changes them through the SystemCalls it is given. Questions about
 * a path answer with a plain value when the call fails, while the functions that make, move or
 * delete raise DoorError through failCreating or failFileOperation. fileKindOf is the base:
 * makeFolders uses it to stop climbing, and moveFile to choose what to do when a rename cannot
 * cross file systems.
 */
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"

namespace grapplon::platform {
namespace fs = std::filesystem;

FileKind fileKindOf(const fs::path& path, SystemCalls& calls) {
  struct stat st {};
  if (retryingOnSignal([&] { return calls.lstat(path.c_str(), &st); }) != 0) return FileKind::none;
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  if (S_ISLNK(st.st_mode)) return FileKind::symlink;
  if (S_ISDIR(st.st_mode)) return FileKind::folder;
  if (S_ISFIFO(st.st_mode)) return FileKind::fifo;
  return FileKind::other;
}

const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::none: return "nothing";
    case FileKind::regular: return "a file";
    case FileKind::symlink: return "a symlink";
    case FileKind::folder: return "a folder";
    case FileKind::fifo: return "a FIFO";
    case FileKind::other: return "a device or socket";
  }
  return "?";
}

std::vector<std::string> folderNames(const fs::path& dir, SystemCalls& calls) {
  std::vector<std::string> names;
  DIR* d = calls.opendir(dir.c_str());
  if (!d) return names;
  while (const struct dirent* e = calls.readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  calls.closedir(d);
  // readdir gives names in no particular order, so sorting makes the result the same on every run.
  std::sort(names.begin(), names.end());
  return names;
}

void makeFolders(const fs::path& dir, SystemCalls& calls) {
  if (dir.empty() || fileKindOf(dir, calls) == FileKind::folder) return;
  const fs::path parent = dir.parent_path();
  // Climbs until a folder exists, then makes the missing ones on the way back: with only a
  // present, a/b/c makes a/b and then a/b/c. The root is its own parent, so that test ends the
  // climb.
  if (!parent.empty() && parent != dir) makeFolders(parent, calls);
  // EEXIST passes because another process may have made the folder since the check, or the name
  // may be a symlink, which lstat does not report as a folder.
  if (calls.mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) failCreating(errno, dir, "make folder");
}

void moveFile(const fs::path& from, const fs::path& to, SystemCalls& calls) {
  if (calls.rename(from.c_str(), to.c_str()) == 0) return;
  if (errno != EXDEV) failFileOperation(errno, from, "move");
  // The mailer's inbound may be on another file system than the game directory.
  switch (fileKindOf(from, calls)) {
    case FileKind::symlink:
      break;
    case FileKind::regular: {
      const auto bytes = readWholeFile(from, false, calls);
      if (!bytes) failFileOperation(errno ? errno : EIO, from, "read");
      // The copy must be complete under its new name before the source is removed below; a failure
      // here raises and leaves the source where it was.
      replaceFileAtomically(to, *bytes, {}, calls);
      break;
    }
    default:
      failFileOperation(EXDEV, from, "move");
  }
  removeFile(from, calls);
}

void removeFile(const fs::path& path, SystemCalls& calls) {
  if (calls.unlink(path.c_str()) != 0 && errno != ENOENT) failFileOperation(errno, path, "delete");
}

std::optional<long long> changedAt(const fs::path& path, SystemCalls& calls) {
  struct stat st {};
  if (retryingOnSignal([&] { return calls.lstat(path.c_str(), &st); }) != 0) return std::nullopt;
  return static_cast<long long>(st.st_ctime);
}

long thisProcessId() { return static_cast<long>(::getpid()); }

bool processExists(long pid, SystemCalls& calls) {
  // kill gives 0 and negative numbers a meaning of their own, process groups, so they must not
  // reach it.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks the target. EPERM means that the process is there
  // but belongs to another user.
  return calls.kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace grapplon::platform
