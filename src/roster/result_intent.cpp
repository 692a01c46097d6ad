#include "roster/result_intent.h"

#include <sstream>

#include "platform/files.h"

namespace grapplon::roster {
namespace fs = std::filesystem;

namespace {

constexpr const char* kIntentFile = "intent.dat";
constexpr const char* kAppliedFile = "halves.dat";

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
  platform::syncDirectory(leagueDir);
}

void clearIntent(const fs::path& leagueDir) {
  if (platform::deleteFile(leagueDir / kIntentFile) == 0) platform::syncDirectory(leagueDir);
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
  // A line cut off by an earlier crash would run into this one: it is ended first.
  platform::appendToFile(leagueDir / kAppliedFile, std::string(matchId) + "\n",
                         {.flush = true, .endCutOffLine = true});
}

}  // namespace grapplon::roster
