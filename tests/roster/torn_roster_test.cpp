// A roster whose end is not a whole record: the look-up at start-up still finds every
// whole record's owner and the scoreboard's read gives every whole record, and an append that a full disk cuts short leaves the roster as
// it was instead of a torn record at its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include "platform/errors.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::PlayerFile;

TEST(TornRoster, TheLookUpAndTheWholeRosterReadPassOverALastRecordCutShort) {
  for (const size_t cut : {1u, 90u, 91u, 179u}) {
    TempDir dir;
    const auto path = dir / "player.dat";
    const std::string whole = rosterBytes({wrestler("Ann", "A"), wrestler("Bob", "B"), wrestler("Cy", "C")});
    std::ofstream(path, std::ios::binary) << whole.substr(0, 2 * roster::kRecordSize + cut);
    PlayerFile f = PlayerFile::open(path);
    EXPECT_EQ(f.findOwner("Bob"), 2) << cut;
    EXPECT_EQ(f.findOwner("Cy"), std::nullopt) << "the torn record's owner, " << cut << " bytes of it";
    EXPECT_EQ(f.findOwner("Nobody"), std::nullopt) << cut;
    const auto all = f.readAllRecords();
    ASSERT_EQ(all.size(), 2u) << "the whole records, for the scoreboard; " << cut;
    EXPECT_EQ(all[1].ownerName.substr(0, 3), "Bob");
  }
}

TEST(TornRoster, AnAppendCutShortByAFullDiskLeavesTheRosterAsItWas) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
  const std::string before = fileBytes(path);
  // The file size limit stands in for a full disk: the record's first 100 bytes fit.
  const int pid = spawn([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2 * roster::kRecordSize + 100, 2 * roster::kRecordSize + 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    PlayerFile f = PlayerFile::open(path);
    try {
      f.appendRecord(wrestler("Cy", "C"));
    } catch (const platform::DoorError& e) {
      return e.code() != 0;
    }
    return false;  // the append cannot have succeeded
  });
  EXPECT_TRUE(succeeded(pid)) << "the append reported its failure";
  EXPECT_EQ(fileBytes(path), before);
  PlayerFile f = PlayerFile::open(path);
  EXPECT_EQ(f.appendRecord(wrestler("Cy", "C")), 3) << "the next append takes the next whole number";
}

// Two records and part of a third: the next append first cuts the torn part off, so the
// new wrestler is record 3, whole, and found again; the two whole records are untouched.
TEST(TornRoster, AnAppendCutsATornTailBackToTheLastWholeRecordFirst) {
  for (const size_t cut : {1u, 89u, 90u, 100u, 179u}) {
    TempDir dir;
    const auto path = dir / "player.dat";
    const std::string two = rosterBytes({wrestler("Ann", "A"), wrestler("Bob", "B")});
    std::ofstream(path, std::ios::binary) << two + rosterBytes({wrestler("Torn", "T")}).substr(0, cut);
    PlayerFile f = PlayerFile::open(path);
    EXPECT_EQ(f.tornBytes(), static_cast<long long>(cut));
    EXPECT_EQ(f.appendRecord(wrestler("Cy", "C")), 3) << cut;
    EXPECT_EQ(fileBytes(path), two + rosterBytes({wrestler("Cy", "C")})) << cut;
    EXPECT_EQ(f.findOwner("Cy"), 3) << cut;
    EXPECT_EQ(f.findOwner("Torn"), std::nullopt) << cut;
    EXPECT_EQ(f.tornBytes(), 0);
  }
}

}  // namespace
}  // namespace grapplon::testing
