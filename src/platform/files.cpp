/*
 * Reads, replaces, creates and appends to files, with the system calls passed in as an object in
 * most functions. Replacing and creating first fill a scratch file in the target's own directory,
 * then give it the target's name in one step, by rename or by hard link. A ReplacementFile is
 * written through file() and takes effect at commit; destroyed before that, it removes its scratch
 * file. Where a descriptor must be closed or a scratch file unlinked after a failure, errno is
 * saved first, because those calls may change it.
 */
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

// A write may take only part of the data, so the loop goes on from where it stopped. On failure it
// throws and leaves fd open; closing it is the caller's part.
void writeAll(SystemCalls& calls, int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t n = retryingOnSignal([&] { return calls.write(fd, data.data(), data.size()); });
    if (n < 0) failFileOperation(errno, path, "write");
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// ".NAME" followed by `suffix`: a scratch name beside `path` that a listing passes over.
std::string hiddenName(const fs::path& path, const std::string& suffix) {
  std::string name = ".";
  name += path.filename().string();
  name += suffix;
  return name;
}

// A bare name such as "scores.dat" has an empty parent, which cannot be opened as a directory, so
// "." stands in for it.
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
    // The open itself succeeded, so errno is set by hand to give callers a reason like that of any
    // failed open.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // A regular file never blocks, but the descriptor is plain from here on.
  const int status = calls.fcntlFlags(fd, F_GETFL, 0);
  if (status >= 0) calls.fcntlFlags(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> readWholeFile(const fs::path& path, bool followSymlink) {
  return readWholeFile(path, followSymlink, realSystemCalls());
}

namespace {

// The rest of an open file, which is closed.
std::string readToEnd(int fd, const fs::path& path, SystemCalls& calls) {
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

}  // namespace

std::optional<std::string> readWholeFile(const fs::path& path, bool followSymlink, SystemCalls& calls) {
  const int fd = openRegularFile(path, O_RDONLY | (followSymlink ? 0 : O_NOFOLLOW), 0, calls);
  // Any failure to open gives nullopt, whether the file is missing, forbidden or not regular. A
  // read that fails later throws instead.
  if (fd < 0) return std::nullopt;
  return readToEnd(fd, path, calls);
}

std::optional<std::string> readFileIfThere(const fs::path& path, SystemCalls& calls) {
  const int fd = openRegularFile(path, O_RDONLY | O_NOFOLLOW, 0, calls);
  if (fd < 0) {
    // Only a missing file counts as "not there". A symlink in its place fails the open with ELOOP
    // and throws, as does a directory.
    if (errno == ENOENT) return std::nullopt;
    failFileOperation(errno, path, "open");
  }
  return readToEnd(fd, path, calls);
}

// CR, LF and CR LF each end one line, so "a\r\n\nb" gives "a", "" and "b". A line end at the very
// end of the text adds no empty line: "a\n" gives just "a".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(cur));
      // A moved-from string holds an unspecified value, so it is emptied before the next line is
      // gathered.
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
  // When a file is being created, ENOENT means that a directory on the way to it is missing, hence
  // 76 (path not found) and not 53.
  if (err == ENOENT) throw DoorError(errc::kPathNotFound, location, failureText(err, path, what), err);
  failFileOperation(err, path, what, location);
}

void syncDirectory(const fs::path& dir, SystemCalls& calls) {
  const int fd = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // Syncing the directory is best effort: by now the file is under its name, and a failure here is
  // not reported.
  if (fd < 0) return;
  calls.fsync(fd);
  calls.close(fd);
}

ReplacementFile::ReplacementFile(const fs::path& target, ReplaceOptions options, SystemCalls& calls)
    : target_(target), options_(std::move(options)), calls_(&calls) {
  // The old file's own permissions are kept; a new file gets what the umask leaves of
  // 0666, as every file the door creates. A symlink in the old file's place is replaced
  // by the rename, never followed: its target's permissions are not taken either.
  struct stat st {};
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644. With no regular file there, keep_ stays empty.
  if (retryingOnSignal([&] { return calls.lstat(target.c_str(), &st); }) == 0 && S_ISREG(st.st_mode))
    keep_ = st.st_mode & 07777;
  const fs::path dir = directoryOf(target);
  const LockedFile::Access access =
      keep_ || options_.ownerOnly ? LockedFile::Access::createNew : LockedFile::Access::createNewShared;
  if (!options_.scratchName.empty()) {
    const fs::path name = dir / options_.scratchName;
    calls.unlink(name.c_str());  // left by a replacement that was cut off; never the file itself
    scratch_ = LockedFile::open(name, access, 0, calls);
  } else {
    std::random_device rd;
    for (int attempt = 0; !scratch_.isOpen(); ++attempt) {
      const fs::path name = dir / hiddenName(target, ".tmp" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(rd() % 1000000));
      try {
        scratch_ = LockedFile::open(name, access, 0, calls);
      } catch (const DoorError& e) {
        // Only a name already taken is tried again, with a new random number, for at most 100
        // attempts (0 to 99). Other errors would come back under another name too.
        if (e.sysErrno() != EEXIST || attempt == 99) throw;
      }
    }
  }
  stage(ReplaceStage::scratchCreated);
}

// If writing or commit throws before the rename, the scratch file goes and the target stays as it
// was.
ReplacementFile::~ReplacementFile() {
  if (committed_ || !scratch_.isOpen()) return;
  const fs::path scratch = scratch_.path();
  scratch_.close();
  calls_->unlink(scratch.c_str());
}

void ReplacementFile::stage(ReplaceStage s) const {
  if (options_.onStage) options_.onStage(s);
}

// The order matters: permissions and contents are put on the scratch file before the rename, so
// nobody opening the target sees it half done. With Durability::flushed the data is synced before
// the rename and the directory after it; a rename that reached the disk first could leave an
// incomplete file under the target's name after a crash.
void ReplacementFile::commit(Durability durability) {
  if (keep_ && !options_.ownerOnly) scratch_.setPermissions(*keep_);
  if (durability == Durability::flushed) scratch_.sync();
  stage(ReplaceStage::scratchWritten);
  const fs::path scratch = scratch_.path();
  // Windows replaces a file only with one that nobody has open: there the scratch file
  // is closed for the rename and the target opened again for reading, right after it.
  if (kRenameNeedsClosedFile) {
    try {
      scratch_.closeReportingErrors();
    } catch (const DoorError&) {
      calls_->unlink(scratch.c_str());
      throw;
    }
  }
  if (retryingOnSignal([&] { return calls_->rename(scratch.c_str(), target_.c_str()); }) != 0) {
    const int err = errno;
    // The scratch file was closed above, so the destructor would return early and leave it behind.
    if (kRenameNeedsClosedFile) calls_->unlink(scratch.c_str());
    failFileOperation(err, target_, "rename");
  }
  // Set straight after the rename, because scratch_ now stands for the target's own file, and the
  // destructor must not unlink by its path if a later step throws.
  committed_ = true;
  if (kRenameNeedsClosedFile) scratch_ = LockedFile::open(target_, LockedFile::Access::read, 0, *calls_);
  if (durability == Durability::flushed) syncDirectory(directoryOf(target_), *calls_);
  stage(ReplaceStage::renamed);
}

void replaceFileAtomically(const fs::path& path, std::string_view content, const ReplaceOptions& options,
                           SystemCalls& calls) {
  ReplacementFile replacement(path, options, calls);
  // Two writes let onStage be called with the scratch file partly filled: 5 bytes go as 2 at
  // offset 0 and 3 at offset 2.
  const size_t half = content.size() / 2;
  replacement.file().writeExactly(content.data(), half, 0);
  if (options.onStage) options.onStage(ReplaceStage::halfWritten);
  replacement.file().writeExactly(content.data() + half, content.size() - half, static_cast<off_t>(half));
  replacement.commit(ReplacementFile::Durability::flushed);
}

// link fails with EEXIST when the name is taken, so an existing file is never overwritten, and of
// several nodes creating the same file one gets true and the others false.
bool createFileWhole(const fs::path& path, std::string_view content, SystemCalls& calls) {
  const fs::path tmp = directoryOf(path) / hiddenName(path, ".new" + std::to_string(::getpid()));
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
  // After a successful link the file has two names and this removes the spare one; after a failed
  // link it discards the scratch file.
  calls.unlink(tmp.c_str());
  if (linked == 0) {
    syncDirectory(directoryOf(path), calls);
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

void appendToFile(const fs::path& path, std::string_view line, AppendOptions options, SystemCalls& calls) {
  // Never through a symlink (another user of a shared game directory could point it at
  // any file the door may write), and only to a regular file.
  const int access = options.endCutOffLine ? O_RDWR : O_WRONLY;
  const int fd = openRegularFile(path, access | O_CREAT | O_APPEND | O_NOFOLLOW, 0666, calls);
  if (fd < 0) failCreating(errno, path, "open");  // ELOOP for a symlink: error 75
  // Declared outside the try because line may be pointed at it and must stay valid through
  // writeAll.
  std::string ended;
  try {
    struct stat st {};
    if (options.endCutOffLine && retryingOnSignal([&] { return calls.fstat(fd, &st); }) == 0 && st.st_size > 0) {
      char last = 0;
      if (retryingOnSignal([&] { return calls.pread(fd, &last, 1, st.st_size - 1); }) == 1 && last != '\n') {
        ended.reserve(line.size() + 1);
        // The missing line end and the new line go out in one buffer, so that normally no other
        // appender's text comes between them. A file ending in "abc" goes on with "\n" and then
        // the line.
        ended.push_back('\n');
        ended.append(line);
        line = ended;
      }
    }
    writeAll(calls, fd, line, path);
    if (options.flush && retryingOnSignal([&] { return calls.fsync(fd); }) != 0) failFileOperation(errno, path, "fsync");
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

// Tries a real open, so permissions count. Symlinks are followed, but a directory or device gives
// false.
bool canOpenForReading(const fs::path& path) {
  if (path.empty()) return false;
  SystemCalls& calls = realSystemCalls();
  const int fd = openRegularFile(path, O_RDONLY, 0, calls);
  if (fd < 0) return false;
  calls.close(fd);
  return true;
}

// Gives 0 or an errno value. A file that was not there counts as deleted, but an empty path is
// ENOENT.
int deleteFile(const fs::path& path) {
  if (path.empty()) return ENOENT;
  if (realSystemCalls().unlink(path.c_str()) != 0) return errno == ENOENT ? 0 : errno;
  return 0;
}

// An exact match wins; otherwise the first entry in directory order that differs only in case.
// Only the last component is matched this way, so the directory must be spelt as it is on disk.
// With no match the path comes back unchanged, and a caller's open then fails as for any missing
// file.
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
