// Rosters for the measurements.
#include "roster_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

#include "roster/player_file.h"
#include "roster/wrestler_record.h"

namespace grapplon::bench {

// Writes a roster of a chosen size, with wins and losses drawn from a fixed seed so that they
// repeat from run to run. Records are encoded into a buffer that goes to the file whenever it is
// full and after the last record. The benchmarks look up owners by the same name function that
// fills the records, so the two stay in step.
std::string ownerOf(int n) { return "Caller " + std::to_string(n); }

void writeRoster(const std::filesystem::path& path, int count) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  std::mt19937 rng(7);
  std::string bytes;
  // Written in runs, so a roster of a million wrestlers never sits in this process whole.
  constexpr int kRun = 4096;
  bytes.reserve(static_cast<size_t>(kRun) * roster::kRecordSize);
  bool ok = true;
  for (int n = 1; n <= count && ok; ++n) {
    roster::WrestlerRecord r = roster::freshRecord();
    r.ownerName = ownerOf(n);
    r.wrestlerName = "Wrestler Number " + std::to_string(n);
    const int wins = static_cast<int>(rng() % 200), losses = static_cast<int>(rng() % 200);
    r.wins = roster::writeCount(wins);
    r.losses = roster::writeCount(losses);
    r.score = roster::writeCount(wins - losses);
    r.alignment = static_cast<int16_t>(1 + n % 2);
    r.illegalObject = static_cast<int16_t>(1 + n % 6);
    r.crowdPhrase = "Hear me roar";
    r.opponentPhrase = "You are going down";
    // The moves cycle through 1 to 10: record 7 gets 8, 9, 10, 1, 2 and so on.
    for (int i = 0; i < 10; ++i) r.scriptMoves[static_cast<size_t>(i)] = static_cast<int16_t>(1 + (n + i) % 10);
    r.objectTurn = 40;
    r.restTurn = 30;
    const roster::RecordBytes b = roster::encode(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    if (n % kRun == 0 || n == count) {
      // A short write counts as failure and ends the loop through ok.
      ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      bytes.clear();
    }
  }
  // close comes first in the test so that the descriptor is released even when a write failed.
  if (::close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace grapplon::bench
