// player.dat, the roster shared by every node: 180-byte records read and written in
// place under byte-range locks (shared to read, exclusive for each change and for an
// append, which counts and writes under one lock), through platform::LockedFile.
//
// Its locks are open-file-description locks, so two PlayerFiles in one process respect
// each other as two nodes do. Three kinds of range are used, all far apart so they never
// overlap:
//   - each record's own 180 bytes: shared to read it, exclusive to change it;
//   - the append byte (beyond any record): shared while counting or writing, exclusive
//     while an append counts and writes, so two nodes never take the same number;
//   - the presence byte: every open PlayerFile holds it shared for as long as it is
//     open. The sysop editor takes it exclusive (without waiting) for a delete or an add,
//     and so knows when another node has the roster open.
//   - the journal byte: exclusive while a change set is journalled, written and settled
//     (applyChanges, see change_journal.h), shared while one record is written, so that
//     no record is written while a journal a killed node left is unsettled.
// A roster is only ever replaced whole, by renaming a new file over player.dat (the
// editor's delete, through platform::replaceFileAtomically). Before each operation, with its locks taken, a PlayerFile compares
// the inode the path names with the inode of its descriptor; when they differ the file
// was replaced, and it reopens the path and takes its locks again there, so nothing is
// ever read from or written to a roster that no longer exists.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "platform/locked_file.h"
#include "platform/system_calls.h"
#include "roster/change_journal.h"
#include "roster/wrestler_record.h"

namespace grapplon::roster {

inline constexpr const char* kRosterFileName = "player.dat";

enum class Outcome { win, loss, even };

class PlayerFile {
 public:
  // openRoster: opens `path` for reading and writing, creating it empty when missing.
  // A file of the same name in another letter case is taken for it. Every file operation
  // goes through `calls` (a test's stand-in can fail any of them).
  static PlayerFile open(const std::filesystem::path& path,
                         platform::SystemCalls& calls = platform::realSystemCalls());
  PlayerFile(PlayerFile&& other) noexcept;
  PlayerFile& operator=(PlayerFile&& other) noexcept;
  PlayerFile(const PlayerFile&) = delete;
  PlayerFile& operator=(const PlayerFile&) = delete;
  ~PlayerFile();

  // File length / 180, rounded to the nearest whole number.
  int recordCount() const;
  // The bytes beyond the last whole record: a torn last record, or 0.
  long long tornBytes() const;
  // Record n (from 1). A record past the end, or cut short, raises DoorError 62.
  WrestlerRecord readRecord(int n) const;
  // Every whole record, 1 to the count, read under one shared lock in runs of records
  // (a scan of a large roster in a few dozen reads). A last record cut short is left out.
  std::vector<WrestlerRecord> readAllRecords() const;
  // Visits the whole records from number `first` on, in order, under one shared lock,
  // read in runs: visit(n, bytes) for each, until it returns false or the records end.
  // The bytes stay valid only during the call. A last record cut short is left out; so
  // are the records in the holes of a sparse file (all NUL bytes, empty slots).
  // Returns the number after the last record visited (or passed over).
  using Visit = std::function<bool(int n, const unsigned char* bytes)>;
  int scan(int first, const Visit& visit) const;
  // Writes record n (n = count + 1 extends the file).
  void writeRecord(int n, const WrestlerRecord& record);
  // Writes the record as number count + 1 and returns that number. A write that fails
  // part-way (a full disk) is cut back off, leaving the roster as it was.
  int appendRecord(const WrestlerRecord& record);
  // A new caller's wrestler: with the append's exclusive lock held, the record's owner is
  // looked up again first, and when the owner has a wrestler by now (the same caller
  // creating one on another node at the same moment) nothing is appended and that
  // wrestler's number is given back. Otherwise as appendRecord.
  struct Created {
    int recordNo = 0;
    bool appended = false;
  };
  Created appendForOwner(const WrestlerRecord& record);
  // The first record whose owner, without trailing blanks, is `userName` (exact case).
  // Only what an owner field can hold is compared: the name's first 30 characters,
  // without trailing blanks, so a long name or one ending in a blank is found again.
  // A last record cut short is passed over, not an error; so is an empty slot.
  std::optional<int> findOwner(std::string_view userName) const;
  // Adds the outcome to record n's wins or losses, recomputes its score and writes it
  // back, all under one exclusive lock; returns the record as written.
  WrestlerRecord recordResult(int n, Outcome outcome);
  // A match's result on both wrestlers, all or nothing: each record's count changes as
  // recordResult changes it, through applyChanges (without a key). Returns the second
  // record as written.
  WrestlerRecord recordResults(int first, Outcome firstOutcome, int second, Outcome secondOutcome);
  // One change of a set: record `recordNo` gets `outcome` added to its counts. With
  // `owner`, the record must still be that owner's (checked under the lock: the sysop's
  // editor may have renumbered the roster since the number was looked up).
  struct Change {
    int recordNo = 0;
    Outcome outcome = Outcome::even;
    std::optional<std::string> owner = std::nullopt;
  };
  enum class ChangeStage { journalWritten, recordsWritten, keyRecorded };
  enum class Applied { applied, alreadyApplied, otherOwner };
  struct ChangeResult {
    Applied applied = Applied::applied;
    std::vector<WrestlerRecord> records;  // as written, one for each change (applied only)
  };
  // The roster's one primitive for what must be all or nothing: `changes` applied to
  // their records all together or not at all, and, with a `key`, exactly once: a key
  // applied before (player.done holds it) changes nothing. Through the journal described
  // in change_journal.h, under the journal's lock and one lock over the records. A
  // failure reported here has changed nothing (what was written is put back), unless
  // putting it back failed too: then the next opener finishes the change. Nothing is
  // written when a change's owner no longer holds its record (otherOwner), or when a
  // record without an owner to check is past the end (DoorError 62). `onStage` lets a
  // test stop the program between the steps.
  ChangeResult applyChanges(std::string_view key, const std::vector<Change>& changes,
                            const std::function<void(ChangeStage)>& onStage = {});
  // Finishes a change set a killed program left in the journal, and what the version
  // before this one left of the league's results (see change_journal.h), under the
  // journal's lock; done at every open, too.
  void settleJournal() const;
  // Takes the roster for this PlayerFile alone, without waiting: false when another
  // PlayerFile (another node) has it open. Held until close.
  bool tryTakeAlone();
  void close();
  bool isOpen() const { return file_.isOpen(); }

 private:
  explicit PlayerFile(platform::LockedFile file) : file_(std::move(file)) {}
  // Waits for the lock on the file the path names now: when the open file turns out to
  // be a replaced roster (see the file comment), lets go, reopens the path and tries again.
  platform::LockedFile::Lock lockCurrent(platform::LockKind kind, off_t start, off_t length) const;
  bool replaced() const;
  void reopen() const;
  // The same as appendRecord and scan, with the append byte already held.
  int appendHoldingLock(const WrestlerRecord& record);
  int scanHoldingLock(int first, const Visit& visit) const;
  std::filesystem::path besideRoster(const char* name) const;
  // With the journal's lock held exclusive: the journal settled (and the journal emptied)
  // and the old version's league results.
  void settleHolding(const platform::LockedFile& journal) const;
  void settleSet(const ChangeSet& set) const;
  bool legacyLeft() const;
  void settleLegacy() const;
  // The journal's lock for a write of one record: shared, after a journal that a killed
  // applier left has been settled under the exclusive lock (which is then held instead).
  platform::LockedFile::Lock lockForWriting() const;
  // player.done, with the journal's lock held: whether it holds `key`; adding a key.
  bool done(std::string_view key) const;
  void recordKey(std::string_view key) const;
  void recordKeys(const std::vector<std::string>& keys) const;

  // Reopened (by a const read, too) when the roster has been replaced.
  mutable platform::LockedFile file_;
  // player.done as far as it has been read: its whole lines, and where they end.
  mutable platform::LockedFile doneFile_;
  mutable std::unordered_set<std::string> doneKeys_;
  mutable long long doneRead_ = 0;
};

// A record as wrestler creation and the editor start it: blank texts, all three counts
// "0" followed by three blanks.
WrestlerRecord freshRecord();
// The two built-in computer wrestlers, "The Bullet" and "Universal Heart Throb".
WrestlerRecord builtInWrestler(int which);
// The points a compaction passes, in order; a test can stop the program at any of them.
enum class CompactStage { locked, scratchCreated, halfWritten, scratchWritten, renamed };

// What a compaction did: false when another node had the roster open and nothing was
// changed; otherwise the bytes of a torn last record it dropped (0 when the roster ended
// in a whole record).
struct CompactResult {
  bool done = false;
  long long tornBytesDropped = 0;
  explicit operator bool() const { return done; }
};

// Drops every record whose owner, in capitals and without trailing blanks, equals
// `ownerName` in capitals, every record whose owner begins with a blank, every empty
// slot (owner and name blank or NUL), and a torn last record. The new roster is built in
// player.$$$ beside the old one, flushed, and renamed over it, all while the old one is
// held alone: a crash at any moment leaves the old roster or the new one, whole. Changes
// nothing when another node has the roster open. A missing roster stays missing (there
// is nothing to delete).
CompactResult compactRoster(const std::filesystem::path& rosterPath, std::string_view ownerName,
                            const std::function<void(CompactStage)>& onStage = {},
                            platform::SystemCalls& calls = platform::realSystemCalls());

// The name of the scratch copy a compaction builds, beside the roster.
inline constexpr const char* kScratchFileName = "player.$$$";

}  // namespace grapplon::roster
