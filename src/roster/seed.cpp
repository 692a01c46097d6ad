// Seeding a game directory that has no roster with the two built-in computer wrestlers.
// The seeded roster is written whole to a file of this node's own and linked into place,
// so two nodes that start at the same moment never seed twice or show a half roster.
#include "roster/seed.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "display/screen_helpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "roster/player_file.h"

namespace grapplon::roster {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err, const fs::path& path, const char* what) {
  throw platform::DoorError(platform::errorCodeFromErrno(err), 0,
                            std::string(what) + " " + path.string() + ": " + std::strerror(err), err);
}

std::string seededRoster() {
  std::string bytes;
  for (int which : {1, 2}) {
    const RecordBytes record = encode(builtInWrestler(which));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

void writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, path, "write");
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Creates `path` holding `content` unless it exists already; false when another node
// was first. The content is complete before the name appears.
bool createWhole(const fs::path& path, std::string_view content) {
  const fs::path tmp =
      path.parent_path() / ("." + path.filename().string() + ".seed" + std::to_string(::getpid()));
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(errno, tmp, "create");
  try {
    writeAll(fd, content, tmp);
    if (::fsync(fd) != 0) fail(errno, tmp, "fsync");
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::close(fd);
  const int linked = ::link(tmp.c_str(), path.c_str());
  const int err = errno;
  ::unlink(tmp.c_str());
  if (linked == 0) return true;
  if (err == EEXIST) return false;
  if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) fail(err, path, "link");

  // A file system without hard links: create the roster exclusively and fill it.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    fail(errno, path, "create");
  }
  try {
    writeAll(fd, content, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return true;
}

}  // namespace

bool seedRoster(door::DoorContext& ctx) {
  const fs::path path = ctx.file(kRosterFileName);
  if (platform::fileExists(path, true)) return false;
  display::clearScreen(ctx, 0);
  ctx.console.setColour(3, 0);
  ctx.console.write("Initializing Artificial Intelligent Wrestlers...");
  ctx.console.newLine();
  return createWhole(path, seededRoster());
}

}  // namespace grapplon::roster
