// Matches recorded by several processes at once (fork), read all the while by a process
// of its own under POSIX record locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

#include "platform/errors.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

// Both counts of records 1 and 2, read under one shared lock over every record, as a
// scan of the roster reads them.
std::array<int, 4> countsOfFirstTwo(int fd) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 2 * roster::kRecordSize;
  if (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) return {-1, -1, -1, -1};
  roster::RecordBytes a{}, b{};
  const bool whole = ::pread(fd, a.data(), a.size(), 0) == roster::kRecordSize &&
                     ::pread(fd, b.data(), b.size(), roster::kRecordSize) == roster::kRecordSize;
  fl.l_type = F_UNLCK;
  ::fcntl(fd, F_OFD_SETLK, &fl);
  if (!whole) return {-1, -1, -1, -1};
  const auto ra = roster::decode(a), rb = roster::decode(b);
  return {roster::readCount(ra.wins), roster::readCount(ra.losses), roster::readCount(rb.wins),
          roster::readCount(rb.losses)};
}

TEST(MatchResults, NoReaderEverSeesOneSideOfAMatchCounted) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("A", "Ace"), wrestler("B", "Bee")});
  constexpr int kNodes = 6, kMatches = 120;

  std::vector<int> pids;
  for (int node = 0; node < kNodes; ++node) {
    pids.push_back(spawn([&, node] {
      for (int i = 0; i < kMatches; ++i) {
        PlayerFile f = PlayerFile::open(path);
        // Half the nodes name the wrestlers the other way round: one lock, no deadlock.
        const bool aWins = (i + node) % 3 != 0;
        if (node % 2 == 0)
          f.recordResults(1, aWins ? Outcome::win : Outcome::loss, 2, aWins ? Outcome::loss : Outcome::win);
        else
          f.recordResults(2, aWins ? Outcome::loss : Outcome::win, 1, aWins ? Outcome::win : Outcome::loss);
      }
      return true;
    }));
  }
  // A reader checks, all the while, that wins and losses balance over both records.
  const int reader = spawn([&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    for (int reads = 0;; ++reads) {
      const auto c = countsOfFirstTwo(fd);
      if (c[0] < 0 || c[0] + c[2] != c[1] + c[3]) return false;
      if (c[0] + c[2] == kNodes * kMatches) return ::close(fd) == 0;
    }
  });
  for (int pid : pids) EXPECT_TRUE(succeeded(pid));
  EXPECT_TRUE(succeeded(reader)) << "a reader saw a match counted on one side only";

  PlayerFile f = PlayerFile::open(path);
  const auto a = f.readRecord(1), b = f.readRecord(2);
  EXPECT_EQ(roster::readCount(a.wins) + roster::readCount(a.losses), kNodes * kMatches);
  EXPECT_EQ(roster::readCount(a.wins), roster::readCount(b.losses));
  EXPECT_EQ(roster::readCount(a.losses), roster::readCount(b.wins));
}

}  // namespace
}  // namespace grapplon::testing
