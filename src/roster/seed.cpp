// Seeding a game directory that has no roster with the two built-in computer wrestlers.
// The seeded roster is written whole to a file of this node's own and linked into place,
// so two nodes that start at the same moment never seed twice or show a half roster.
#include "roster/seed.h"

#include <string>

#include "platform/files.h"
#include "roster/player_file.h"

namespace grapplon::roster {

namespace {

std::string seededRoster() {
  std::string bytes;
  for (int which : {1, 2}) {
    const RecordBytes record = encode(builtInWrestler(which));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

}  // namespace

bool rosterExists(const std::filesystem::path& gameDir) {
  return platform::fileExists(gameDir / kRosterFileName, true);
}

bool writeSeededRoster(const std::filesystem::path& gameDir) {
  return platform::createFileWhole(gameDir / kRosterFileName, seededRoster());
}

}  // namespace grapplon::roster
