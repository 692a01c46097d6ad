// A roster whose end is not a whole record: the look-up at start-up still finds every
// whole record's owner and the scoreboard's read gives every whole record, and the next
// append cuts a torn tail back first.
#include <gtest/gtest.h>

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
