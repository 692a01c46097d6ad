#include "roster/result_intent.h"

#include <algorithm>
#include <sstream>

#include "platform/files.h"

namespace grapplon::roster {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppliedFile = "halves.dat";

// One intent file per record: appliers of halves to different records run at once (an
// import and the nodes), and none may replace or remove another's intent.
fs::path intentPath(const fs::path& leagueDir, int recordNo) {
  return leagueDir / ("intent-" + std::to_string(recordNo) + ".dat");
}

}  // namespace

fs::path leagueFolderOf(const fs::path& rosterPath) {
  const fs::path dir = rosterPath.parent_path();
  return (dir.empty() ? fs::path(".") : dir) / "league";
}

std::optional<ResultIntent> readOpenIntent(const fs::path& leagueDir, int recordNo) {
  const auto text = platform::readWholeFile(intentPath(leagueDir, recordNo));
  if (!text || text->empty() || text->back() != '\n') return std::nullopt;
  std::istringstream in(*text);
  ResultIntent i;
  std::string end;
  if (!(in >> i.matchId >> i.recordNo >> i.winsBefore >> i.lossesBefore >> i.winsAfter >> i.lossesAfter >>
        end) ||
      end != "end" || i.recordNo != recordNo)
    return std::nullopt;
  return i;
}

std::vector<int> recordsWithOpenIntents(const fs::path& leagueDir) {
  std::vector<int> out;
  std::error_code ec;
  for (fs::directory_iterator it(leagueDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("intent-", 0) != 0 || name.size() <= 11 || name.substr(name.size() - 4) != ".dat") continue;
    const std::string digits = name.substr(7, name.size() - 11);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const int n = std::stoi(digits);
    if (n >= 1) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void writeIntent(const fs::path& leagueDir, const ResultIntent& i) {
  const std::string line = i.matchId + " " + std::to_string(i.recordNo) + " " + std::to_string(i.winsBefore) +
                           " " + std::to_string(i.lossesBefore) + " " + std::to_string(i.winsAfter) + " " +
                           std::to_string(i.lossesAfter) + " end\n";
  platform::replaceFileAtomically(intentPath(leagueDir, i.recordNo), line);
  platform::syncDirectory(leagueDir);
}

void clearIntent(const fs::path& leagueDir, int recordNo) {
  std::error_code ec;
  if (fs::remove(intentPath(leagueDir, recordNo), ec)) platform::syncDirectory(leagueDir);
  if (ec) platform::failFileOperation(ec.value(), intentPath(leagueDir, recordNo), "delete");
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
