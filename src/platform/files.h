// File helpers shared by every folder: whole-file reads, atomic replacement (a new file
// beside the old one, renamed over it with the old one's permissions), creation of a
// whole file, appending one line with O_APPEND, and the small DOS-style checks (exists,
// can be opened, delete). Failures raise DoorError with the matching error code and
// errno. Files shared by nodes and changed in place are in locked_file.h.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locked_file.h"
#include "platform/system_calls.h"

namespace grapplon::platform {

// Opens `path` with `flags` (O_CLOEXEC added) only when it is a regular file, without
// ever blocking in open: a FIFO or a device in its place is refused with EINVAL, a
// directory with EISDIR. Returns the descriptor, or -1 with errno set.
int openRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0,
                    SystemCalls& calls = realSystemCalls());
// The whole file, or nullopt when it cannot be opened or is not a regular file. With
// `followSymlink` false, a symlink at `path` counts as no file (for folders that
// another user or a peer fills, where a link could point at any file the door reads).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, bool followSymlink = true);
std::optional<std::string> readWholeFile(const std::filesystem::path& path, bool followSymlink, SystemCalls& calls);
// The same for a file a program keeps its own state in: nothing only when no file has
// that name; any other failure (a disk error, a folder in its place) raises DoorError,
// so that a file that could not be read is never taken for one not yet written.
std::optional<std::string> readFileIfThere(const std::filesystem::path& path, SystemCalls& calls = realSystemCalls());
// Lines ended by CR LF, LF or CR; the line ends are not part of the lines. A last line
// without an ending counts; an ending at the very end adds no empty line.
std::vector<std::string> splitLines(std::string_view text);
// The points a whole-file replacement passes, in order; a test can stop the program at
// any of them.
enum class ReplaceStage { scratchCreated, halfWritten, scratchWritten, renamed };

struct ReplaceOptions {
  // The scratch file's name, beside the file; one left by a replacement that was cut off
  // is removed first. Empty: a name of this process's own.
  std::string scratchName = {};
  std::function<void(ReplaceStage)> onStage = {};
  // A secret's file: its owner's alone from the moment it is made (mode 0600; on Windows
  // an access list of the owner, SYSTEM and the Administrators), whatever the old
  // file's permissions were.
  bool ownerOnly = false;
};

// A file that replaces `target` whole, the one way a shared file is replaced: a scratch
// file beside the target (with ReplaceOptions' name, or one of this process's own),
// written and read back at offsets, renamed over the target at commit with the target's
// permissions (a new target gets 0666 less the umask; a symlink at the target is
// replaced, not followed). The file stays open after the commit, so it can still be
// read from, whatever has replaced it since (on Windows, which renames no open file, it
// is the target opened again right after the rename); one never committed is removed.
class ReplacementFile {
 public:
  enum class Durability {
    flushed,  // the file and then its directory are flushed to the disk: a crash at any
              // moment leaves the old file or the new one, whole
    none,     // nothing is flushed (a file rebuilt whenever it is wanted)
  };
  explicit ReplacementFile(const std::filesystem::path& target, ReplaceOptions options = {},
                           SystemCalls& calls = realSystemCalls());
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  const LockedFile& file() const { return scratch_; }
  void commit(Durability durability);

 private:
  void stage(ReplaceStage s) const;

  std::filesystem::path target_;
  ReplaceOptions options_;
  SystemCalls* calls_;
  std::optional<mode_t> keep_;
  LockedFile scratch_;
  bool committed_ = false;
};

// A file replaced whole with `content`, through a ReplacementFile, flushed. A crash at
// any moment leaves either the old file or the new one, whole; a failure removes the
// scratch file (a missing directory is DoorError 76, "Path not found").
void replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           const ReplaceOptions& options = {}, SystemCalls& calls = realSystemCalls());
// Creates `path` holding `content` unless the name exists already: false when it does.
// The content is complete before the name appears (written to a scratch file of this
// process's own and linked into place), so no other process sees a part of it.
bool createFileWhole(const std::filesystem::path& path, std::string_view content,
                     SystemCalls& calls = realSystemCalls());
// Appends `line` (with its ending, as given) in one write to a file opened with O_APPEND,
// created with 0666 less the umask. A symlink or anything but a regular file at `path`
// is refused (error 75).
struct AppendOptions {
  bool flush = false;          // flushed to the disk before the call returns
  bool endCutOffLine = false;  // a last line without its LF (cut off by a crash) is ended first
};
void appendToFile(const std::filesystem::path& path, std::string_view line, AppendOptions options = {},
                  SystemCalls& calls = realSystemCalls());
// Flushes a directory, so that a rename or link in it survives a crash; best effort
// (not every file system can).
void syncDirectory(const std::filesystem::path& dir, SystemCalls& calls = realSystemCalls());
// Raises the DoorError for a file operation `what` ("open", "write") on `path` that
// failed with errno `err`: the code for the errno, the location number, a message
// naming the file. failCreating does the same for the creation of a file, where ENOENT
// means the directory is missing: DOS calls that "Path not found", not "File not found".
[[noreturn]] void failFileOperation(int err, const std::filesystem::path& path, const char* what, int location = 0);
[[noreturn]] void failCreating(int err, const std::filesystem::path& path, const char* what, int location = 0);
// True when the file exists. With `ignoreCase`, any letter case of its name matches.
bool fileExists(const std::filesystem::path& path, bool ignoreCase = false);
// True when the path names a regular file that can be opened for reading.
bool canOpenForReading(const std::filesystem::path& path);
// Deletes the file; a missing file is not an error. Returns 0 or an errno value.
int deleteFile(const std::filesystem::path& path);
// The name of the file in `dir` whose name matches `name` in any letter case, or `name`
// itself when there is none (DOS names are not case-sensitive; drop files may be named
// in small letters).
std::filesystem::path findIgnoringCase(const std::filesystem::path& path);

}  // namespace grapplon::platform
