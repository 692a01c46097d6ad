// Folders and the files in them as a program that takes files from others sees them:
// what kind of thing a name is (never following a symlink), the names in a folder,
// folders made, files moved and removed, and whether a process named in a busy flag is
// still there. Every call goes through a SystemCalls, so a test can fail any of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "platform/this_program.h"

namespace grapplon::platform {

enum class FileKind { none, regular, symlink, folder, fifo, other };
// What `path` names itself (lstat: a symlink is a symlink); none when nothing, or when
// it cannot be looked at.
FileKind fileKindOf(const std::filesystem::path& path, SystemCalls& calls = realSystemCalls());
// "a FIFO", "a folder" ...: for a log line.
const char* fileKindName(FileKind kind);

// The names in `dir` but "." and "..", sorted; none when the folder cannot be read.
std::vector<std::string> folderNames(const std::filesystem::path& dir, SystemCalls& calls = realSystemCalls());
// Makes `dir` and any folder above it that is missing (mode 0777 less the umask); a
// failure raises DoorError.
void makeFolders(const std::filesystem::path& dir, SystemCalls& calls = realSystemCalls());
// Moves whatever `from` names to `to` by renaming it. Across file systems a regular file
// is copied (whole, by atomic replacement) and then removed, and a symlink is removed
// (what it points at is never copied); anything else raises DoorError.
void moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              SystemCalls& calls = realSystemCalls());
// Removes a file (not a folder); a missing one is no error, any other failure raises.
void removeFile(const std::filesystem::path& path, SystemCalls& calls = realSystemCalls());
// When what `path` names (not following a symlink) last changed (its ctime), in seconds
// since 1970; nothing when it is not there.
std::optional<long long> changedAt(const std::filesystem::path& path, SystemCalls& calls = realSystemCalls());
// This process's id.
long thisProcessId();
// Whether process `pid` is running (a pid of 0 or less never is).
bool processExists(long pid, SystemCalls& calls = realSystemCalls());

}  // namespace grapplon::platform
