#include "roster/result_intent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/errors.h"
#include "platform/files.h"

namespace grapplon::roster {
namespace fs = std::filesystem;

namespace {

constexpr const char* kIntentFile = "intent.dat";
constexpr const char* kAppliedFile = "halves.dat";

[[noreturn]] void fail(int err, const fs::path& path, const char* what) {
  throw platform::DoorError(platform::errorCodeFromErrno(err), 0,
                            std::string(what) + " " + path.string() + ": " + std::strerror(err), err);
}

void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

fs::path leagueFolderOf(const fs::path& rosterPath) {
  const fs::path dir = rosterPath.parent_path();
  return (dir.empty() ? fs::path(".") : dir) / "league";
}

std::optional<ResultIntent> readOpenIntent(const fs::path& leagueDir) {
  const auto text = platform::readWholeFile(leagueDir / kIntentFile);
  if (!text || text->empty() || text->back() != '\n') return std::nullopt;
  std::istringstream in(*text);
  ResultIntent i;
  std::string end;
  if (!(in >> i.matchId >> i.recordNo >> i.winsBefore >> i.lossesBefore >> i.winsAfter >> i.lossesAfter >>
        end) ||
      end != "end" || i.recordNo < 1)
    return std::nullopt;
  return i;
}

void writeIntent(const fs::path& leagueDir, const ResultIntent& i) {
  const std::string line = i.matchId + " " + std::to_string(i.recordNo) + " " + std::to_string(i.winsBefore) +
                           " " + std::to_string(i.lossesBefore) + " " + std::to_string(i.winsAfter) + " " +
                           std::to_string(i.lossesAfter) + " end\n";
  platform::replaceFileAtomically(leagueDir / kIntentFile, line);
  syncDirectory(leagueDir);
}

void clearIntent(const fs::path& leagueDir) {
  if (platform::deleteFile(leagueDir / kIntentFile) == 0) syncDirectory(leagueDir);
}

bool halfApplied(const fs::path& leagueDir, std::string_view matchId) {
  const auto text = platform::readWholeFile(leagueDir / kAppliedFile);
  if (!text) return false;
  // Whole lines only: a last line without its ending was cut off before it was flushed.
  size_t pos = 0;
  while (pos < text->size()) {
    const size_t end = text->find('\n', pos);
    if (end == std::string::npos) break;
    if (std::string_view(*text).substr(pos, end - pos) == matchId) return true;
    pos = end + 1;
  }
  return false;
}

void markHalfApplied(const fs::path& leagueDir, std::string_view matchId) {
  const fs::path path = leagueDir / kAppliedFile;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) fail(errno, path, "open");
  // A line cut off by an earlier crash would run into this one: end it first.
  struct stat st {};
  std::string line = std::string(matchId) + "\n";
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
  }
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      fail(err, path, "write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fail(err, path, "fsync");
  }
  ::close(fd);
}

}  // namespace grapplon::roster
