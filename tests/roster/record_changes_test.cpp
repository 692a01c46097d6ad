// The roster's one primitive for what must be all or nothing and exactly once: a keyed
// change is counted once whatever point its applier is killed at and whoever writes the
// record next; a board upgraded from the version before finishes what that version left
// (its journal, the league's intent files and list of applied matches) once, and then
// keeps only the new files.
#include <gtest/gtest.h>

#include <filesystem>

#include "roster/change_journal.h"
#include "roster/player_file.h"
#include "support/child_process.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using roster::Outcome;
using roster::PlayerFile;
using Applied = PlayerFile::Applied;

struct Counts {
  int wins, losses, score;
  bool operator==(const Counts&) const = default;
};

Counts countsOf(const fs::path& path, int n) {
  const roster::WrestlerRecord r = PlayerFile::open(path).readRecord(n);
  return {roster::readCount(r.wins), roster::readCount(r.losses), roster::readCount(r.score)};
}

// The importer applying Bob's half of match 3-77 to the roster args[0], killed once it
// has reached stage args[1]: exit code 0 when it died there.
GRAPPLON_CHILD_ROLE(changeKilledAtStage) {
  const auto stage = static_cast<PlayerFile::ChangeStage>(std::stoi(args[1]));
  PlayerFile file = PlayerFile::open(args[0]);
  file.applyChanges("3-77", {{2, Outcome::loss, "Bob"}}, [&](PlayerFile::ChangeStage s) {
    if (s == stage) dieNow(0);
  });
  return 1;
}

TEST(RecordChanges, AKeyedChangeIsCountedOnceHoweverItsApplierIsKilled) {
  // Killed after each step; then the next writer is the applier again, a node recording
  // a result, or the sysop's editor compacting.
  enum class Next { applyAgain, nodeResult, compaction };
  using Stage = PlayerFile::ChangeStage;
  for (Stage stage : {Stage::journalWritten, Stage::recordsWritten, Stage::keyRecorded}) {
    for (Next next : {Next::applyAgain, Next::nodeResult, Next::compaction}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(stage)) + "/" + std::to_string(static_cast<int>(next)));
      TempDir dir;
      const fs::path path = dir / "player.dat";
      writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
      ASSERT_EQ(startChild("changeKilledAtStage", {path.string(), std::to_string(static_cast<int>(stage))}).exitCode(), 0);
      ASSERT_GT(fs::file_size(dir / roster::kJournalFileName), 0u) << "the kill left the journal";
      Counts want{0, 1, -1};
      int n = 2;
      switch (next) {
        case Next::applyAgain:
          EXPECT_EQ(PlayerFile::open(path).applyChanges("3-77", {{2, Outcome::loss, "Bob"}}).applied,
                    Applied::alreadyApplied);
          break;
        case Next::nodeResult:
          PlayerFile::open(path).recordResult(2, Outcome::win);
          want = {1, 1, 0};
          break;
        case Next::compaction:
          ASSERT_TRUE(roster::compactRoster(path, "Ann"));
          n = 1;
          break;
      }
      EXPECT_EQ(countsOf(path, n), want);
      EXPECT_EQ(fs::file_size(dir / roster::kJournalFileName), 0u);
      EXPECT_EQ(dir.read(roster::kDoneFileName), "3-77\n");
      EXPECT_EQ(PlayerFile::open(path).applyChanges("3-77", {{n, Outcome::loss, "Bob"}}).applied,
                Applied::alreadyApplied);
      EXPECT_EQ(countsOf(path, n), want);
    }
  }
}

TEST(RecordChanges, ARecordOfAnotherOwnerATornJournalOrATornKeyListChangeNothingTheyShouldNot) {
  TempDir dir;
  const fs::path path = dir / "player.dat";
  writeRoster(path, {wrestler("Ann", "A")});
  {
    PlayerFile file = PlayerFile::open(path);
    EXPECT_EQ(file.applyChanges("3-1", {{1, Outcome::win, "Bob"}}).applied, Applied::otherOwner);
    EXPECT_EQ(file.applyChanges("3-1", {{2, Outcome::win, "Ann"}}).applied, Applied::otherOwner);
  }
  EXPECT_EQ(countsOf(path, 1), (Counts{0, 0, 0}));
  EXPECT_EQ(dir.read(roster::kDoneFileName), "") << "a key not applied is not kept";
  // A journal cut off while it was written never reached the records.
  roster::ChangeSet set{"3-2", {{1, {}, {}}}};
  const std::string journal = roster::encodeJournal(set);
  dir.write(roster::kJournalFileName, journal.substr(0, journal.size() - 3));
  PlayerFile::open(path).recordResult(1, Outcome::win);
  EXPECT_EQ(countsOf(path, 1), (Counts{1, 0, 1}));
  EXPECT_EQ(fs::file_size(dir / roster::kJournalFileName), 0u);
  // A key list whose last line was cut off takes the next key whole, and drops the
  // torn one (its change would still be in the journal).
  dir.write(roster::kDoneFileName, "3-5\n3-6");
  EXPECT_EQ(PlayerFile::open(path).applyChanges("3-6", {{1, Outcome::win, "Ann"}}).applied, Applied::applied);
  EXPECT_EQ(dir.read(roster::kDoneFileName), "3-5\n3-6\n");
  EXPECT_EQ(PlayerFile::open(path).applyChanges("3-5", {{1, Outcome::win, "Ann"}}).applied,
            Applied::alreadyApplied);
  EXPECT_EQ(countsOf(path, 1), (Counts{2, 0, 2}));
}

// The journal of the version before keys: "GRJ1", the count, per record its number and
// bytes before and after, an FNV-1a sum.
std::string oldJournal(int n, const roster::RecordBytes& before, const roster::RecordBytes& after) {
  std::string out = "GRJ1";
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(1);
  put(static_cast<uint32_t>(n));
  out.append(reinterpret_cast<const char*>(before.data()), before.size());
  out.append(reinterpret_cast<const char*>(after.data()), after.size());
  uint32_t h = 2166136261u;
  for (unsigned char c : out) h = (h ^ c) * 16777619u;
  put(h);
  return out;
}

TEST(RecordChanges, WhatTheVersionBeforeLeftIsSettledOnceAndOnlyTheNewFilesStay) {
  TempDir dir;
  const fs::path path = dir / "player.dat";
  roster::WrestlerRecord ann = wrestler("Ann", "A"), bob = wrestler("Bob", "B"), cy = wrestler("Cy", "C");
  writeRoster(path, {ann, bob, cy});
  roster::WrestlerRecord annWon = ann;
  annWon.wins = roster::writeCount(1);
  annWon.score = roster::writeCount(1);
  // A match result cut off by a crash of the old version: Ann's win journalled, not written.
  dir.write(roster::kJournalFileName, oldJournal(1, roster::encode(ann), roster::encode(annWon)));
  // A league half for Bob intended and not written; one for Cy written and not yet
  // listed; and the list of matches applied before, its last line cut off.
  fs::create_directories(dir / "league");
  dir.write("league/intent-2.dat", "3-9 2 0 0 0 1 end\n");
  roster::WrestlerRecord cyLost = cy;
  cyLost.losses = roster::writeCount(1);
  cyLost.score = roster::writeCount(-1);
  PlayerFile::open(path).writeRecord(3, cyLost);  // settles the old journal first
  dir.write("league/intent-3.dat", "3-10 3 0 0 0 1 end\n");
  dir.write("league/halves.dat", "3-7\n3-8\n3-1");
  EXPECT_EQ(countsOf(path, 1), (Counts{1, 0, 1})) << "the old journal was finished";
  EXPECT_EQ(countsOf(path, 2), (Counts{0, 1, -1}));
  EXPECT_EQ(countsOf(path, 3), (Counts{0, 1, -1}));
  EXPECT_FALSE(fs::exists(dir / "league/intent-2.dat"));
  EXPECT_FALSE(fs::exists(dir / "league/intent-3.dat"));
  EXPECT_FALSE(fs::exists(dir / "league/halves.dat"));
  EXPECT_EQ(fs::file_size(dir / roster::kJournalFileName), 0u);
  PlayerFile file = PlayerFile::open(path);
  for (const char* key : {"3-7", "3-8", "3-9", "3-10"})
    EXPECT_EQ(file.applyChanges(key, {{2, Outcome::loss, "Bob"}}).applied, Applied::alreadyApplied) << key;
  EXPECT_EQ(file.applyChanges("3-1", {{2, Outcome::loss, "Bob"}}).applied, Applied::applied)
      << "a line cut off was never a key";
  EXPECT_EQ(countsOf(path, 2), (Counts{0, 2, -2}));
  EXPECT_EQ(countsOf(path, 3), (Counts{0, 1, -1}));
}

}  // namespace
}  // namespace grapplon::testing
