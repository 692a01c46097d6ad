// player.dat through PlayerFile: counting, reading past the end, finding the caller's
// wrestler, recording results, appending, and following a roster replaced under it.
#include "roster/player_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/errors.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

// Turns a thrown DoorError into its code so a test can compare it in one EXPECT_EQ. A call that
// returns normally gives 0, so an expected error that never comes shows up as a mismatch; an
// exception of another type passes through and fails the test.
int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::DoorError& e) {
    return e.code();
  }
  return 0;
}

// Each test gets its own directory with no player.dat in it: a test writes the roster itself, or
// lets PlayerFile::open create it.
class PlayerFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path path = dir / "player.dat";
};

TEST_F(PlayerFileTest, CountIsLengthOver180RoundedHalfToEven) {
  // The exact halves decide the rounding: 90/180 = 0.5 gives 0 and 450/180 = 2.5 gives 2, but
  // 270/180 = 1.5 gives 2 and 630/180 = 3.5 gives 4. One byte more than a half, 91 or 451, goes
  // up.
  const struct {
    size_t length;
    int count;
  } cases[] = {{0, 0},   {89, 0},  {90, 0},  {91, 1},  {179, 1}, {180, 1}, {269, 1},
               {270, 2}, {359, 2}, {360, 2}, {450, 2}, {451, 3}, {630, 4}};
  for (const auto& c : cases) {
    dir.write("player.dat", std::string(c.length, 'x'));
    EXPECT_EQ(PlayerFile::open(path).recordCount(), c.count) << c.length;
  }
}

TEST_F(PlayerFileTest, ARecordCutShortOrPastTheEndIsInputPastEnd) {
  const std::string two = rosterBytes({wrestler("A", "Alpha"), wrestler("B", "Beta")});
  dir.write("player.dat", two.substr(0, 300));  // 1.67 records: the second one is cut short
  PlayerFile f = PlayerFile::open(path);
  // The count comes from the length alone, so it includes record 2 although only 120 of its 180
  // bytes are there. A record number within the count can therefore still fail to read.
  EXPECT_EQ(f.recordCount(), 2);
  EXPECT_EQ(f.readRecord(1).wrestlerName.substr(0, 5), "Alpha");
  EXPECT_EQ(errorCode([&] { f.readRecord(2); }), platform::errc::kInputPastEnd);
  EXPECT_EQ(errorCode([&] { f.readRecord(3); }), platform::errc::kInputPastEnd);
  // Numbers start at 1. A number below that is a bad record number, a different error from running
  // off the end.
  EXPECT_EQ(errorCode([&] { f.readRecord(0); }), platform::errc::kBadRecordNumber);
  EXPECT_EQ(errorCode([&] { f.recordResult(2, Outcome::win); }), platform::errc::kInputPastEnd);
  // Nothing was written by the failed update.
  EXPECT_EQ(fileBytes(path), two.substr(0, 300));

  dir.write("player.dat", two.substr(0, 260));  // rounds to 1: record 2 does not exist
  // 80 bytes of record 2 are on file here, yet the error is the same as for a cut record that the
  // count includes.
  EXPECT_EQ(errorCode([&] { PlayerFile::open(path).readRecord(2); }), platform::errc::kInputPastEnd);
}

TEST_F(PlayerFileTest, FindOwnerMatchesCaseExactlyIgnoringTrailingBlanks) {
  const std::string longName = "Bartholomew Fitzgerald Montgomery III";  // 37 characters
  writeRoster(path, {wrestler("WDPOP7", "The Bullet"), wrestler("Joe Caller", "Joe's"),
                     wrestler("joe caller", "joe's"), wrestler(longName, "Barty")});
  PlayerFile f = PlayerFile::open(path);
  // The 37-character name and its first 30 characters both find record 4, so the characters past
  // the 30th play no part in the match. That is no prefix search: "Joe" does not find "Joe
  // Caller".
  const struct {
    std::string name;
    std::optional<int> record;
  } cases[] = {
      {"WDPOP7", 1},         {"Joe Caller", 2}, {"joe caller", 3},           {"JOE CALLER", std::nullopt},
      {"Joe Caller ", 2},  // stored names are blank-padded: a trailing blank can't tell them apart
      {"Joe", std::nullopt}, {longName, 4},     {longName.substr(0, 30), 4}, {"Nobody", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(f.findOwner(c.name), c.record) << c.name;
}

TEST_F(PlayerFileTest, RecordResultUpdatesOneCountAndTheScoreOnFile) {
  // A changed number is written with a sign column and padded to four characters, while the count
  // that did not change keeps its old text, "0   " included. Counts stop at 999: a win on 999
  // against 2 losses stays 999 and scores 997. Text that is no number counts as 0, so "junk"
  // becomes 1 after a win and the score is 1 - 2 = -1.
  const struct {
    const char *wins, *losses;
    Outcome outcome;
    const char *wantWins, *wantLosses, *wantScore;
  } cases[] = {
      {"0   ", "0   ", Outcome::win, " 1  ", "0   ", " 1  "},
      {"0   ", "0   ", Outcome::loss, "0   ", " 1  ", "-1  "},
      {"0   ", "0   ", Outcome::even, "0   ", "0   ", " 0  "},
      {" 3  ", " 5  ", Outcome::win, " 4  ", " 5  ", "-1  "},
      {" 999", " 2  ", Outcome::win, " 999", " 2  ", " 997"},
      {" 0  ", " 999", Outcome::loss, " 0  ", " 999", "-999"},
      {"junk", " 2  ", Outcome::win, " 1  ", " 2  ", "-1  "},
  };
  for (const auto& c : cases) {
    roster::WrestlerRecord w = wrestler("Owner", "Someone");
    w.wins = c.wins;
    w.losses = c.losses;
    // A score no arithmetic could start from: the expected values come out only if the score is
    // worked out anew from the two counts.
    w.score = "????";
    writeRoster(path, {wrestler("First", "Untouched"), w});
    const std::string before = fileBytes(path);

    PlayerFile f = PlayerFile::open(path);
    const roster::WrestlerRecord written = f.recordResult(2, c.outcome);
    f.close();

    std::string want = before;
    // 180 skips the first record and 80 reaches the wins of the second; the 12 characters are
    // wins, losses and score, four each. Comparing the whole file then shows that no other byte of
    // either record moved.
    want.replace(180 + 80, 12, std::string(c.wantWins) + c.wantLosses + c.wantScore);
    EXPECT_EQ(fileBytes(path), want) << c.wins << "/" << c.losses;
    EXPECT_EQ(written.score, c.wantScore);
  }
}

TEST_F(PlayerFileTest, WriteAndAppendExtendAtTheEndOnly) {
  PlayerFile f = PlayerFile::open(path);  // creates the empty roster
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(f.recordCount(), 0);
  EXPECT_EQ(f.appendRecord(wrestler("A", "Alpha")), 1);
  // With one record on file, 2 is count + 1, the highest number writeRecord accepts; it extends
  // the file just as an append does.
  f.writeRecord(2, wrestler("B", "Beta"));
  EXPECT_EQ(f.appendRecord(wrestler("C", "Gamma")), 3);
  f.writeRecord(1, wrestler("Z", "Zeta"));
  // A record beyond count + 1 would leave a hole.
  EXPECT_EQ(errorCode([&] { f.writeRecord(5, wrestler("E", "Eps")); }), platform::errc::kBadRecordNumber);
  EXPECT_EQ(fileBytes(path),
            rosterBytes({wrestler("Z", "Zeta"), wrestler("B", "Beta"), wrestler("C", "Gamma")}));

  // An append after a record cut short goes behind the counted records.
  dir.write("player.dat", fileBytes(path).substr(0, 450));  // 2.5 -> 2 records
  // The new record starts at byte 360 and covers the 90 bytes left of Gamma, so the file is whole
  // records again.
  EXPECT_EQ(PlayerFile::open(path).appendRecord(wrestler("D", "Delta")), 3);
  EXPECT_EQ(owners(path), (std::vector<std::string>{"Z", "B", "D"}));
}

// A roster past 2 GiB (12 million records; here a sparse file, a wrestler at each end):
// counted, appended to, found and changed at offsets a 32-bit off_t cannot hold.
TEST_F(PlayerFileTest, ARosterPastTwoGibibytesIsCountedAppendedToFoundAndChanged) {
  constexpr int kRecords = 12'000'000;
  writeRoster(path, {wrestler("First", "Alpha")});
  // 12,000,000 * 180 is 2,160,000,000, above the 2,147,483,647 a 32-bit int can hold, so the
  // product must be taken in uintmax_t. The bytes added by the resize read as zeros.
  std::filesystem::resize_file(path, uintmax_t{kRecords} * 180);
  PlayerFile f = PlayerFile::open(path);
  EXPECT_EQ(f.recordCount(), kRecords);
  EXPECT_EQ(f.appendRecord(wrestler("Last", "Omega")), kRecords + 1);
  EXPECT_EQ(f.findOwner("Last"), kRecords + 1);
  EXPECT_EQ(f.recordResult(kRecords + 1, Outcome::win).wins, " 1  ");
  f.close();
  EXPECT_EQ(std::filesystem::file_size(path), uintmax_t{kRecords + 1} * 180);
  // Read through a new PlayerFile, so the values come from the file and not from anything the
  // first object might have kept.
  const roster::WrestlerRecord last = PlayerFile::open(path).readRecord(kRecords + 1);
  EXPECT_EQ(last.wrestlerName.substr(0, 5), "Omega");
  EXPECT_EQ(last.wins, " 1  ");
  EXPECT_EQ(PlayerFile::open(path).readRecord(1).wrestlerName.substr(0, 5), "Alpha");
}

TEST_F(PlayerFileTest, ARosterNamedInCapitalsIsTheRoster) {
  writeRoster(dir / "PLAYER.DAT", {wrestler("A", "Alpha")});
  PlayerFile f = PlayerFile::open(path);
  EXPECT_EQ(f.recordCount(), 1);
  EXPECT_EQ(f.appendRecord(wrestler("B", "Beta")), 2);
  EXPECT_EQ(owners(dir / "PLAYER.DAT"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PlayerFileTest, ARosterRenamedOverAnOpenOneIsFollowed) {
  writeRoster(path, {wrestler("A", "Alpha"), wrestler("B", "Beta")});
  PlayerFile f = PlayerFile::open(path);
  // Makes f look at the old roster first, so that the later calls have to notice the replacement.
  ASSERT_EQ(f.recordCount(), 2);

  writeRoster(dir / "new.dat", {wrestler("X", "Xi"), wrestler("Y", "Upsilon"), wrestler("Z", "Zeta")});
  ASSERT_EQ(platform::realSystemCalls().rename((dir / "new.dat").c_str(), path.c_str()), 0);

  EXPECT_EQ(f.recordCount(), 3);
  EXPECT_EQ(f.findOwner("Y"), 2);
  EXPECT_EQ(f.recordResult(3, Outcome::win).wins, " 1  ");
  EXPECT_EQ(f.appendRecord(wrestler("W", "Omega")), 4);
  // Every change went to the roster the path names now.
  EXPECT_EQ(owners(path), (std::vector<std::string>{"X", "Y", "Z", "W"}));
  // 2 * 180 + 80 is the wins field of record 3 in the new roster.
  EXPECT_EQ(fileBytes(path).substr(2 * 180 + 80, 4), " 1  ");
}

TEST_F(PlayerFileTest, OnlyOneHolderCanHaveTheRosterAlone) {
  writeRoster(path, {wrestler("A", "Alpha")});
  PlayerFile node = PlayerFile::open(path);
  PlayerFile editor = PlayerFile::open(path);
  EXPECT_FALSE(editor.tryTakeAlone());  // the node has it open
  node.close();
  // The same object tries again: the refusal above left it usable, and its own open file does not
  // stand in its way.
  EXPECT_TRUE(editor.tryTakeAlone());
  // Work under that hold goes on as usual.
  EXPECT_EQ(editor.appendRecord(wrestler("B", "Beta")), 2);
}

class CompactTest : public PlayerFileTest {
 protected:
  std::filesystem::path scratch = dir / "player.$$$";
};

TEST_F(CompactTest, DropsEveryRecordOfTheOwnerAndEveryEmptyRecordKeepingOrder) {
  writeRoster(path, {wrestler("Alice", "A1"), wrestler("Bob Jones", "B1"), wrestler(" Ghost", "G"),
                     wrestler("BOB JONES   ", "B2"), wrestler("Carol", "C1"), wrestler("bob jones", "B3"),
                     wrestler("Bob Jones Jr", "B4")});
  // Unlike findOwner, compacting ignores letter case, and blanks after a stored name do not count.
  // The whole name must match, so "Bob Jones Jr" stays. " Ghost" goes as an empty record because
  // its owner starts with a blank.
  ASSERT_TRUE(roster::compactRoster(path, "bOB jONES"));
  EXPECT_EQ(fileBytes(path),
            rosterBytes({wrestler("Alice", "A1"), wrestler("Carol", "C1"), wrestler("Bob Jones Jr", "B4")}));
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST_F(CompactTest, ANameThatOwnsNothingLeavesTheSameRecords) {
  writeRoster(path, {wrestler("Alice", "A1"), wrestler("Bob", "B1")});
  const std::string before = fileBytes(path);
  // True means the compaction was carried out, not that a record was dropped.
  ASSERT_TRUE(roster::compactRoster(path, "Nobody"));
  EXPECT_EQ(fileBytes(path), before);
  // The name is not trimmed: a trailing blank matches no owner.
  ASSERT_TRUE(roster::compactRoster(path, "ALICE "));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST_F(CompactTest, RefusesWhileAnotherNodeHasTheRosterOpen) {
  writeRoster(path, {wrestler("Alice", "A1"), wrestler("Bob", "B1")});
  const std::string before = fileBytes(path);
  {
    // Lives only to the end of the block, where its destructor lets go of the roster; the second
    // compaction depends on that.
    PlayerFile node = PlayerFile::open(path);
    EXPECT_FALSE(roster::compactRoster(path, "Alice"));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(node.recordCount(), 2);
  }
  EXPECT_TRUE(roster::compactRoster(path, "Alice"));
  EXPECT_EQ(owners(path), std::vector<std::string>{"Bob"});
}

TEST_F(CompactTest, AMissingRosterStaysMissing) {
  // Nothing to compact counts as success, and no empty roster is created, as PlayerFile::open
  // would do.
  EXPECT_TRUE(roster::compactRoster(path, "Alice"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST_F(CompactTest, AScratchCopyLeftByAnEarlierCrashIsReplaced) {
  writeRoster(path, {wrestler("Alice", "A1"), wrestler("Bob", "B1")});
  // Text that is no record: had the copy been added to instead of started afresh, these bytes
  // would end up in the roster.
  dir.write("player.$$$", "stale leftovers");
  ASSERT_TRUE(roster::compactRoster(path, "Bob"));
  EXPECT_EQ(owners(path), std::vector<std::string>{"Alice"});
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

}  // namespace
}  // namespace grapplon::testing
