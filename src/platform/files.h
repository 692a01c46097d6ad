// File helpers shared by every folder: whole-file reads, atomic replacement (a new file
// beside the old one, renamed over it with the old one's permissions), appending one line
// with O_APPEND, and the small DOS-style checks (exists, can be opened, delete).
// Failures raise DoorError with the matching error code and errno.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::platform {

// Opens `path` with `flags` (O_CLOEXEC added) only when it is a regular file, without
// ever blocking in open: a FIFO or a device in its place is refused with EINVAL, a
// directory with EISDIR. Returns the descriptor, or -1 with errno set.
int openRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0);
// The whole file, or nullopt when it cannot be opened or is not a regular file.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);
// Lines ended by CR LF, LF or CR; the line ends are not part of the lines. A last line
// without an ending counts; an ending at the very end adds no empty line.
std::vector<std::string> splitLines(std::string_view text);
// Writes `content` to a temporary file in the same directory, flushes it to disk and
// renames it over `path`, keeping the old file's permissions (a new one gets 0666 less
// the umask). A symlink at `path` is replaced, not followed. A crash at any moment
// leaves either the old file or the new one, whole.
void replaceFileAtomically(const std::filesystem::path& path, std::string_view content);
// Appends `line` (with its ending, as given) in one write to a file opened with O_APPEND,
// created with 0666 less the umask. A symlink or anything but a regular file at `path`
// is refused (error 75).
void appendToFile(const std::filesystem::path& path, std::string_view line);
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
