/*
 * Builds wrestler records, encodes them through the roster codec into one back-to-back image, and
 * writes or reads that image as a file. Nothing separates the records, so owners finds them by
 * stepping roster::kRecordSize bytes at a time.
 */
#include "support/roster_files.h"


#include <fstream>
#include <sstream>

namespace grapplon::testing {

roster::WrestlerRecord wrestler(std::string_view owner, std::string_view name) {
  roster::WrestlerRecord r;
  r.ownerName = owner;
  r.wrestlerName = name;
  r.wins = r.losses = r.score = "0   ";
  r.alignment = 1;
  r.illegalObject = 2;
  r.crowdPhrase = "Boo!";
  r.opponentPhrase = "You lose!";
  r.scriptMoves = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  r.objectTurn = 40;
  r.restTurn = 20;
  return r;
}

std::string rosterBytes(const std::vector<roster::WrestlerRecord>& records) {
  std::string out;
  for (const auto& r : records) {
    const roster::RecordBytes b = roster::encode(r);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

void writeRoster(const std::filesystem::path& path, const std::vector<roster::WrestlerRecord>& records) {
  // Truncation drops any older records, and binary mode keeps Windows from altering line-feed
  // bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = rosterBytes(records);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fileBytes(const std::filesystem::path& path) {
  // A file that cannot be opened reads as "", so owners then returns an empty list.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> owners(const std::filesystem::path& path) {
  const std::string bytes = fileBytes(path);
  std::vector<std::string> out;
  // A tail shorter than a record is skipped: at 180 bytes each, a 400-byte file gives two owners.
  for (size_t at = 0; at + roster::kRecordSize <= bytes.size(); at += roster::kRecordSize) {
    std::string owner = bytes.substr(at, 30);
    while (!owner.empty() && owner.back() == ' ') owner.pop_back();
    // An all-blank owner stays as "", keeping positions in step with record numbers.
    out.push_back(owner);
  }
  return out;
}

}  // namespace grapplon::testing
