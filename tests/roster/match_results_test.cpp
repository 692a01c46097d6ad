// A match's result written to both wrestlers under one lock: both counts change or
// neither does, and a node that reads the roster never sees one side of a match counted
// without the other, however many nodes record matches between the same wrestlers.
#include <gtest/gtest.h>

#include <array>

#include "platform/errors.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

std::string counts(const roster::WrestlerRecord& r) { return r.wins + r.losses + r.score; }

TEST(MatchResults, BothRecordsAreCountedInEitherOrderAndTheSecondIsReturned) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("A", "Ace"), wrestler("B", "Bee"), wrestler("C", "Cee")});
  PlayerFile f = PlayerFile::open(path);

  EXPECT_EQ(counts(f.recordResults(3, Outcome::win, 1, Outcome::loss)), "0    1  -1  ");
  EXPECT_EQ(counts(f.recordResults(1, Outcome::win, 3, Outcome::loss)), " 1   1   0  ");
  EXPECT_EQ(counts(f.recordResults(2, Outcome::even, 3, Outcome::even)), " 1   1   0  ");
  EXPECT_EQ(counts(f.readRecord(1)), " 1   1   0  ");
  EXPECT_EQ(counts(f.readRecord(2)), "0   0    0  ") << "an even match changes no count";
  // The same record on both sides (a roster edited by hand) gets both outcomes.
  EXPECT_EQ(counts(f.recordResults(2, Outcome::win, 2, Outcome::loss)), " 1   1   0  ");
}

TEST(MatchResults, AMissingRecordOnEitherSideChangesNothing) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("A", "Ace"), wrestler("B", "Bee")});
  const std::string before = fileBytes(path);
  PlayerFile f = PlayerFile::open(path);
  for (const auto& [first, second] : {std::pair{1, 3}, std::pair{3, 1}}) {
    try {
      f.recordResults(first, Outcome::win, second, Outcome::loss);
      ADD_FAILURE() << first << " against " << second << " was recorded";
    } catch (const platform::DoorError& e) {
      EXPECT_EQ(e.code(), platform::errc::kInputPastEnd);
    }
    EXPECT_EQ(fileBytes(path), before) << first << " against " << second;
  }
}

}  // namespace
}  // namespace grapplon::testing
