// player.dat: record reads and writes at their offsets under byte-range locks, the
// locked append and read-modify-write, the built-in records, and the compaction that
// replaces the roster whole. How the locks are laid out is told in player_file.h.
#include "roster/player_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/folders.h"

namespace grapplon::roster {
namespace fs = std::filesystem;
using platform::DoorError;
namespace errc = platform::errc;

namespace {

using platform::LockedFile;
using platform::LockKind;

constexpr int kOwnerWidth = 30;
// Lock bytes far beyond any record (1 TiB holds six billion records).
constexpr off_t kPresenceByte = off_t{1} << 40;
constexpr off_t kAppendByte = kPresenceByte + 1;
// Held exclusive while a match's result is journalled, written and settled.
constexpr off_t kJournalByte = kPresenceByte + 2;
// Every record lies below this: the range a whole-roster read locks.
constexpr off_t kRecordsEnd = kPresenceByte;

off_t recordStart(int n) { return static_cast<off_t>(n - 1) * kRecordSize; }

// Opens the roster and joins it (the presence byte, shared), making sure the open file
// is the one the path names once the lock is held: a compaction may have renamed a new
// roster over the old one while this waited. The presence lock lasts as long as the
// open file.
LockedFile openAndJoin(const fs::path& path, platform::SystemCalls& calls) {
  for (;;) {
    LockedFile file = LockedFile::open(path, LockedFile::Access::readWriteCreate, 0, calls);
    file.lock(LockKind::shared, kPresenceByte, 1).keep();
    if (file.pathNamesThisFile().value_or(false)) return file;
  }
}

// Length / 180 to the nearest whole number, an exact half to the even neighbour (as the
// roster's record count has always been worked out).
int countForLength(long long length) {
  long long q = length / kRecordSize;
  const long long r = length % kRecordSize;
  if (r * 2 > kRecordSize || (r * 2 == kRecordSize && (q & 1))) ++q;
  return static_cast<int>(q);
}

void checkNumber(int n) {
  if (n < 1) throw DoorError(errc::kBadRecordNumber, 0, "record number " + std::to_string(n));
}

// What an owner field can hold of a caller's name: its first 30 characters, without
// trailing blanks.
std::string_view ownerKey(std::string_view userName) {
  return platform::withoutTrailingBlanks(userName.substr(0, std::min<size_t>(userName.size(), kOwnerWidth)));
}

// The record's owner, without trailing blanks, is `key` (exact case); an empty slot is
// nobody's.
bool ownerMatches(const unsigned char* bytes, std::string_view key) {
  const std::string_view owner(reinterpret_cast<const char*>(bytes), kOwnerWidth);
  return platform::withoutTrailingBlanks(owner) == key && !isEmptySlot(bytes);
}

}  // namespace

PlayerFile PlayerFile::open(const fs::path& path, platform::SystemCalls& calls) {
  fs::path actual = platform::findIgnoringCase(path);
  PlayerFile file(openAndJoin(actual, calls));
  file.settleJournal();
  return file;
}

PlayerFile::PlayerFile(PlayerFile&& other) noexcept = default;
PlayerFile& PlayerFile::operator=(PlayerFile&& other) noexcept = default;
PlayerFile::~PlayerFile() = default;

void PlayerFile::close() { file_.close(); }

bool PlayerFile::replaced() const {
  const std::optional<bool> same = file_.pathNamesThisFile();
  if (!same) throw DoorError(errc::kFileNotFound, 0, "the roster " + file_.path().string() + " is gone", ENOENT);
  return !*same;
}

void PlayerFile::reopen() const { file_ = openAndJoin(file_.path(), file_.systemCalls()); }

LockedFile::Lock PlayerFile::lockCurrent(LockKind kind, off_t start, off_t length) const {
  if (!file_.isOpen()) throw DoorError(errc::kBadFileNumber, 0, "roster not open");
  for (;;) {
    LockedFile::Lock lock = file_.lock(kind, start, length);
    if (!replaced()) return lock;
    lock.release();
    reopen();
  }
}

int PlayerFile::recordCount() const {
  auto lock = lockCurrent(LockKind::shared, kAppendByte, 1);
  return countForLength(file_.length());
}

long long PlayerFile::tornBytes() const {
  auto lock = lockCurrent(LockKind::shared, kAppendByte, 1);
  return file_.length() % kRecordSize;
}

WrestlerRecord PlayerFile::readRecord(int n) const {
  checkNumber(n);
  auto lock = lockCurrent(LockKind::shared, recordStart(n), kRecordSize);
  if (n > countForLength(file_.length()))
    throw DoorError(errc::kInputPastEnd, 0,
                    "record " + std::to_string(n) + " past the end of " + file_.path().string());
  RecordBytes bytes{};
  file_.readExactly(bytes.data(), bytes.size(), recordStart(n));
  return decode(bytes);
}

void PlayerFile::writeRecord(int n, const WrestlerRecord& record) {
  checkNumber(n);
  auto counting = lockCurrent(LockKind::shared, kAppendByte, 1);
  auto journalling = lockForWriting();
  auto lock = file_.lock(LockKind::exclusive, recordStart(n), kRecordSize);
  // A record beyond count + 1 would leave a hole of zero bytes in the roster.
  if (n > countForLength(file_.length()) + 1)
    throw DoorError(errc::kBadRecordNumber, 0,
                    "record " + std::to_string(n) + " beyond the end of " + file_.path().string());
  const RecordBytes bytes = encode(record);
  file_.writeExactly(bytes.data(), bytes.size(), recordStart(n));
}

int PlayerFile::appendRecord(const WrestlerRecord& record) {
  auto appending = lockCurrent(LockKind::exclusive, kAppendByte, 1);
  return appendHoldingLock(record);
}

PlayerFile::Created PlayerFile::appendForOwner(const WrestlerRecord& record) {
  auto appending = lockCurrent(LockKind::exclusive, kAppendByte, 1);
  // Looked up again with the append byte held: no other node can add the same owner's
  // wrestler between this look and the append.
  const std::string_view key = ownerKey(record.ownerName);
  std::optional<int> found;
  scanHoldingLock(1, [&](int n, const unsigned char* bytes) {
    if (ownerMatches(bytes, key)) found = n;
    return !found;
  });
  if (found) return {*found, false};
  return {appendHoldingLock(record), true};
}

int PlayerFile::appendHoldingLock(const WrestlerRecord& record) {
  long long before = file_.length();
  if (const long long torn = before % kRecordSize; torn != 0) {
    // A torn last record (a crash or a full disk in the middle of an append): cut back to
    // the last whole record, so the new one is never built on a torn one. With the append
    // byte held no other node writes beyond the whole records.
    before -= torn;
    auto tail = file_.lock(LockKind::exclusive, static_cast<off_t>(before), kRecordSize);
    file_.truncate(static_cast<off_t>(before));
  }
  const int n = static_cast<int>(before / kRecordSize) + 1;
  auto lock = file_.lock(LockKind::exclusive, recordStart(n), kRecordSize);
  const RecordBytes bytes = encode(record);
  try {
    file_.writeExactly(bytes.data(), bytes.size(), recordStart(n));
  } catch (const DoorError&) {
    // A full disk can take part of the record: cut the file back, so the roster never
    // ends in a torn record that every later scan would trip over.
    try {
      file_.truncate(static_cast<off_t>(before));
    } catch (const DoorError&) {
      // Nothing more can be done; the error that stopped the write is the one reported.
    }
    throw;
  }
  return n;
}

std::vector<WrestlerRecord> PlayerFile::readAllRecords() const {
  // Holes of a sparse file hold all-NUL records; they are given back as such.
  const WrestlerRecord hole = decode(RecordBytes{});
  std::vector<WrestlerRecord> out;
  const int end = scan(1, [&](int n, const unsigned char* bytes) {
    out.resize(static_cast<size_t>(n - 1), hole);
    RecordBytes record{};
    std::copy_n(bytes, kRecordSize, record.begin());
    out.push_back(decode(record));
    return true;
  });
  out.resize(static_cast<size_t>(end - 1), hole);
  return out;
}

int PlayerFile::scan(int first, const Visit& visit) const {
  checkNumber(first);
  auto counting = lockCurrent(LockKind::shared, kAppendByte, 1);
  return scanHoldingLock(first, visit);
}

int PlayerFile::scanHoldingLock(int first, const Visit& visit) const {
  const long long length = file_.length();
  const int count = countForLength(length);
  auto records = file_.lock(LockKind::shared, 0, kRecordsEnd);
  // A last record cut short (the count rounds a part of one up) is not a record.
  const int whole = static_cast<int>(std::min<long long>(count, length / kRecordSize));
  // Runs of records, not one call per record: a scan of a large roster is a few dozen
  // reads. Before each run the next stretch holding data is looked up, so the holes of a
  // sparse roster cost nothing.
  constexpr int kRun = 512;
  std::vector<unsigned char> run;
  int n = first;
  while (n <= whole) {
    const std::optional<off_t> data = file_.nextData(recordStart(n));
    if (!data) return whole + 1;
    if (*data >= recordStart(n) + kRecordSize) {
      n = static_cast<int>(*data / kRecordSize) + 1;
      if (n > whole) return whole + 1;
    }
    const int k = std::min(kRun, whole - n + 1);
    run.resize(static_cast<size_t>(k) * kRecordSize);
    file_.readExactly(run.data(), run.size(), recordStart(n));
    for (int i = 0; i < k; ++i)
      if (!visit(n + i, run.data() + static_cast<size_t>(i) * kRecordSize)) return n + i + 1;
    n += k;
  }
  return n;
}

std::optional<int> PlayerFile::findOwner(std::string_view userName) const {
  const std::string_view key = ownerKey(userName);
  std::optional<int> found;
  scan(1, [&](int n, const unsigned char* bytes) {
    if (ownerMatches(bytes, key)) found = n;
    return !found;
  });
  return found;
}

namespace {

// One record's counts after a match: only the count that changes is rewritten (a fresh
// "0   " stays as it is); the score is the difference of the counts as stored.
RecordBytes withOutcome(const RecordBytes& before, Outcome outcome) {
  WrestlerRecord r = decode(before);
  int wins = std::clamp(readCount(r.wins), -999, 999);
  int losses = std::clamp(readCount(r.losses), -999, 999);
  if (outcome == Outcome::win) r.wins = writeCount(++wins);
  if (outcome == Outcome::loss) r.losses = writeCount(++losses);
  r.score = writeCount(readCount(r.wins) - readCount(r.losses));
  return encode(r);
}

void checkExists(const LockedFile& file, int n) {
  if (n > countForLength(file.length()))
    throw DoorError(errc::kInputPastEnd, 0,
                    "record " + std::to_string(n) + " past the end of " + file.path().string());
}

RecordBytes readAt(const LockedFile& file, int n) {
  RecordBytes bytes{};
  file.readExactly(bytes.data(), bytes.size(), recordStart(n));
  return bytes;
}

void writeAt(const LockedFile& file, int n, const RecordBytes& bytes) {
  file.writeExactly(bytes.data(), bytes.size(), recordStart(n));
}

}  // namespace

fs::path PlayerFile::besideRoster(const char* name) const {
  const fs::path dir = file_.path().parent_path();
  return (dir.empty() ? fs::path(".") : dir) / name;
}

namespace {

// The lock over every record a change set names (one range, as applyChanges takes it).
std::optional<LockedFile::Lock> lockRecords(const LockedFile& file, const std::vector<ChangedRecord>& records) {
  if (records.empty()) return std::nullopt;
  int low = records[0].recordNo, high = records[0].recordNo;
  for (const ChangedRecord& r : records) {
    low = std::min(low, r.recordNo);
    high = std::max(high, r.recordNo);
  }
  return file.lock(LockKind::exclusive, recordStart(low), recordStart(high) + kRecordSize - recordStart(low));
}

constexpr size_t kLongestJournal = 4 + 1 + kMaxKeyLength + 4 + kMaxChangedRecords * (4 + 2 * kRecordSize) + 4;

}  // namespace

void PlayerFile::settleJournal() const {
  platform::SystemCalls& calls = file_.systemCalls();
  struct stat st {};
  const bool journalLeft = calls.stat(besideRoster(kJournalFileName).c_str(), &st) == 0 && st.st_size > 0;
  if (!journalLeft && !legacyLeft()) return;
  auto journalling = lockCurrent(LockKind::exclusive, kJournalByte, 1);
  LockedFile journal =
      LockedFile::open(besideRoster(kJournalFileName), LockedFile::Access::readWriteCreate, 0, calls);
  settleHolding(journal);
  settleLegacy();
}

void PlayerFile::settleHolding(const LockedFile& journal) const {
  const long long length = journal.length();
  if (length == 0) return;
  std::string bytes;
  if (length <= static_cast<long long>(kLongestJournal)) {
    bytes.resize(static_cast<size_t>(length));
    journal.readExactly(bytes.data(), bytes.size(), 0);
  }
  // A torn or unreadable journal holds nothing: its records were never begun.
  if (const std::optional<ChangeSet> set = decodeJournal(bytes)) settleSet(*set);
  journal.truncate(0);
  journal.sync();
}

void PlayerFile::settleSet(const ChangeSet& set) const {
  // Every record still as it was gets its new bytes; one already changed (by this set,
  // or by later ones after a journal whose emptying never reached the disk) is left.
  const auto records = lockRecords(file_, set.records);
  bool wrote = false;
  for (const ChangedRecord& r : set.records) {
    if (r.recordNo > file_.length() / kRecordSize) continue;  // no longer there
    if (readAt(file_, r.recordNo) != r.before) continue;
    writeAt(file_, r.recordNo, r.after);
    wrote = true;
  }
  if (wrote) file_.sync();
  if (!set.key.empty()) recordKey(set.key);
}

// The version before this one kept the league's results in league/ beside the roster:
// an intent file per record and the list of matches applied. Read once, settled through
// the same path as a journal, and removed.
bool PlayerFile::legacyLeft() const {
  platform::SystemCalls& calls = file_.systemCalls();
  const fs::path league = besideRoster("league");
  if (platform::fileKindOf(league, calls) != platform::FileKind::folder) return false;
  for (const std::string& name : platform::folderNames(league, calls))
    if (name == "halves.dat" || legacyIntentRecord(name)) return true;
  return false;
}

void PlayerFile::settleLegacy() const {
  platform::SystemCalls& calls = file_.systemCalls();
  const fs::path league = besideRoster("league");
  if (platform::fileKindOf(league, calls) != platform::FileKind::folder) return;
  bool removed = false;
  for (const std::string& name : platform::folderNames(league, calls)) {
    const std::optional<int> n = legacyIntentRecord(name);
    if (!n) continue;
    const fs::path path = league / name;
    const auto text = platform::readWholeFile(path, false, calls);
    if (const auto intent = text ? parseLegacyIntent(*text, *n) : std::nullopt) {
      std::optional<ChangeSet> set;
      {
        auto record = file_.lock(LockKind::exclusive, recordStart(*n), kRecordSize);
        if (*n <= file_.length() / kRecordSize) set = legacyChangeSet(*intent, readAt(file_, *n));
      }
      if (set) settleSet(*set);
      else recordKey(intent->key);
    }
    platform::removeFile(path, calls);
    removed = true;
  }
  const fs::path halves = league / "halves.dat";
  if (const auto text = platform::readWholeFile(halves, false, calls)) {
    // Whole lines only: a last line without its ending was cut off before it was flushed.
    std::vector<std::string> keys;
    size_t at = 0;
    for (size_t end; (end = text->find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string_view key = std::string_view(*text).substr(at, end - at);
      if (validKey(key) && !key.empty()) keys.emplace_back(key);
    }
    recordKeys(keys);
    platform::removeFile(halves, calls);
    removed = true;
  }
  if (removed) platform::syncDirectory(league, calls);
}

LockedFile::Lock PlayerFile::lockForWriting() const {
  auto shared = lockCurrent(LockKind::shared, kJournalByte, 1);
  struct stat st {};
  if (file_.systemCalls().stat(besideRoster(kJournalFileName).c_str(), &st) != 0 || st.st_size == 0) return shared;
  // Under the shared lock no applier is at work: what the journal holds was left by a
  // killed one, and is settled before anything writes a record.
  shared.release();
  auto exclusive = lockCurrent(LockKind::exclusive, kJournalByte, 1);
  LockedFile journal = LockedFile::open(besideRoster(kJournalFileName), LockedFile::Access::readWriteCreate, 0,
                                        file_.systemCalls());
  settleHolding(journal);
  return exclusive;
}

bool PlayerFile::done(std::string_view key) const {
  if (!doneFile_.isOpen())
    doneFile_ = LockedFile::open(besideRoster(kDoneFileName), LockedFile::Access::readWriteCreate, 0,
                                 file_.systemCalls());
  const long long length = doneFile_.length();
  if (length < doneRead_) {  // emptied or replaced by hand: read again from the start
    doneKeys_.clear();
    doneRead_ = 0;
  }
  if (length > doneRead_) {
    std::string tail(static_cast<size_t>(length - doneRead_), '\0');
    doneFile_.readExactly(tail.data(), tail.size(), static_cast<off_t>(doneRead_));
    size_t at = 0;
    for (size_t end; (end = tail.find('\n', at)) != std::string::npos; at = end + 1)
      doneKeys_.insert(tail.substr(at, end - at));
    doneRead_ += static_cast<long long>(at);
  }
  return doneKeys_.count(std::string(key)) != 0;
}

void PlayerFile::recordKey(std::string_view key) const { recordKeys({std::string(key)}); }

void PlayerFile::recordKeys(const std::vector<std::string>& keys) const {
  std::string lines;
  std::vector<std::string> added;
  for (const std::string& key : keys) {
    if (done(key) || std::find(added.begin(), added.end(), key) != added.end()) continue;
    lines += key + "\n";
    added.push_back(key);
  }
  if (lines.empty()) return;
  // A last line cut off by a crash is dropped first; its change is still in a journal.
  if (doneFile_.length() > doneRead_) doneFile_.truncate(static_cast<off_t>(doneRead_));
  doneFile_.writeExactly(lines.data(), lines.size(), static_cast<off_t>(doneRead_));
  doneFile_.sync();
  doneRead_ += static_cast<long long>(lines.size());
  doneKeys_.insert(added.begin(), added.end());
}

WrestlerRecord PlayerFile::recordResult(int n, Outcome outcome) {
  checkNumber(n);
  auto journalling = lockForWriting();
  auto lock = lockCurrent(LockKind::exclusive, recordStart(n), kRecordSize);
  checkExists(file_, n);
  const RecordBytes after = withOutcome(readAt(file_, n), outcome);
  writeAt(file_, n, after);
  return decode(after);
}

WrestlerRecord PlayerFile::recordResults(int first, Outcome firstOutcome, int second, Outcome secondOutcome) {
  return applyChanges("", {{first, firstOutcome}, {second, secondOutcome}}).records.back();
}

PlayerFile::ChangeResult PlayerFile::applyChanges(std::string_view key, const std::vector<Change>& changes,
                                                  const std::function<void(ChangeStage)>& onStage) {
  if (changes.empty() || changes.size() > kMaxChangedRecords || !validKey(key))
    throw std::invalid_argument("a change set of " + std::to_string(changes.size()) + " records under key " +
                                std::string(key));
  for (const Change& c : changes) checkNumber(c.recordNo);
  auto stage = [&](ChangeStage s) {
    if (onStage) onStage(s);
  };
  auto journalling = lockCurrent(LockKind::exclusive, kJournalByte, 1);
  LockedFile journal = LockedFile::open(besideRoster(kJournalFileName), LockedFile::Access::readWriteCreate, 0,
                                        file_.systemCalls());
  settleHolding(journal);  // a set an earlier node left unfinished comes first
  if (!key.empty() && done(key)) return {Applied::alreadyApplied, {}};

  // One range from the lowest record to the end of the highest: a single lock, so two
  // nodes recording matches never hold one record each while waiting for the other.
  int low = changes[0].recordNo, high = changes[0].recordNo;
  for (const Change& c : changes) {
    low = std::min(low, c.recordNo);
    high = std::max(high, c.recordNo);
  }
  auto lock = file_.lock(LockKind::exclusive, recordStart(low), recordStart(high) + kRecordSize - recordStart(low));
  ChangeSet set;
  set.key = std::string(key);
  std::vector<size_t> slotOf;  // the change's record in the set
  for (const Change& c : changes) {
    auto slot = std::find_if(set.records.begin(), set.records.end(),
                             [&](const ChangedRecord& r) { return r.recordNo == c.recordNo; });
    if (slot == set.records.end()) {
      // Every record must be there, whole, before any is changed.
      if (c.owner && c.recordNo > file_.length() / kRecordSize) return {Applied::otherOwner, {}};
      checkExists(file_, c.recordNo);
      const RecordBytes now = readAt(file_, c.recordNo);
      set.records.push_back({c.recordNo, now, now});
      slot = set.records.end() - 1;
    }
    if (c.owner && platform::withoutTrailingBlanks(decode(slot->after).ownerName) !=
                       platform::withoutTrailingBlanks(*c.owner))
      return {Applied::otherOwner, {}};
    slot->after = withOutcome(slot->after, c.outcome);
    slotOf.push_back(static_cast<size_t>(slot - set.records.begin()));
  }

  // The set reaches the disk before any record changes; the records reach it before the
  // key, and the key before the journal is emptied. A kill anywhere leaves the journal,
  // whole or torn, and the next roster to open finishes the set or finds nothing begun.
  const std::string entry = encodeJournal(set);
  try {
    journal.writeExactly(entry.data(), entry.size(), 0);
    journal.truncate(static_cast<off_t>(entry.size()));
    journal.sync();
    stage(ChangeStage::journalWritten);
    for (const ChangedRecord& r : set.records) writeAt(file_, r.recordNo, r.after);
    file_.sync();
  } catch (const DoorError&) {
    // Put back what was written and drop the journal, so the failure reported has changed
    // nothing. Should that fail too, the journal stays and the next roster to open
    // finishes the set.
    try {
      for (const ChangedRecord& r : set.records) writeAt(file_, r.recordNo, r.before);
      journal.truncate(0);
    } catch (const DoorError&) {
    }
    throw;
  }
  stage(ChangeStage::recordsWritten);
  try {
    if (!set.key.empty()) recordKey(set.key);
    stage(ChangeStage::keyRecorded);
    // Emptied on the disk too, so no stale set outlives a power cut (a roster put back
    // from a copy could otherwise match what it expects to find).
    journal.truncate(0);
    journal.sync();
  } catch (const DoorError&) {
    // The records are whole on the disk; the next settling records the key and empties
    // the journal.
  }
  ChangeResult result;
  for (size_t k : slotOf) result.records.push_back(decode(set.records[k].after));
  return result;
}

bool PlayerFile::tryTakeAlone() {
  if (!file_.isOpen()) throw DoorError(errc::kBadFileNumber, 0, "roster not open");
  for (;;) {
    // The presence byte this file holds shared is let go and taken exclusive, never
    // turned from one into the other in place (Windows cannot). When another node holds
    // it, this file joins again as one node more: that waits only while another
    // PlayerFile has the roster alone.
    file_.unlock(kPresenceByte, 1);
    std::optional<LockedFile::Lock> alone = file_.tryLock(LockKind::exclusive, kPresenceByte, 1);
    if (!alone) {
      file_.lock(LockKind::shared, kPresenceByte, 1).keep();
      return false;
    }
    alone->keep();
    if (!replaced()) return true;
    reopen();
  }
}

WrestlerRecord freshRecord() {
  WrestlerRecord r;
  r.wins = r.losses = r.score = "0   ";
  return r;
}

WrestlerRecord builtInWrestler(int which) {
  WrestlerRecord r = freshRecord();
  if (which == 1) {
    r.ownerName = "WDPOP7";
    r.wrestlerName = "The Bullet";
    r.alignment = 2;
    r.illegalObject = 3;
    r.crowdPhrase = "You Red Neck Hicks Shut Up!!";
    r.opponentPhrase = "I'm gonna kick your butt boy!";
    r.scriptMoves = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    r.objectTurn = 75;
    r.restTurn = 25;
  } else if (which == 2) {
    r.ownerName = "GOUYQ5";
    r.wrestlerName = "Universal Heart Throb";
    r.alignment = 1;
    r.illegalObject = 1;
    r.crowdPhrase = "Get Out Of My Face You Idiots!!";
    r.opponentPhrase = "You're Going Down !";
    r.scriptMoves = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    r.objectTurn = 25;
    r.restTurn = 75;
  } else {
    throw std::invalid_argument("there are two built-in wrestlers, not " + std::to_string(which));
  }
  return r;
}

CompactResult compactRoster(const fs::path& rosterPath, std::string_view ownerName,
                            const std::function<void(CompactStage)>& onStage, platform::SystemCalls& calls) {
  auto stage = [&](CompactStage s) {
    if (onStage) onStage(s);
  };
  const fs::path path = platform::findIgnoringCase(rosterPath);
  if (!platform::fileExists(path)) return {true, 0};

  PlayerFile old = PlayerFile::open(path, calls);
  if (!old.tryTakeAlone()) return {false, 0};
  stage(CompactStage::locked);
  // A change set cut off part-way (a match's result, a league's half) is finished before
  // records move: the journal names records by number.
  old.settleJournal();

  // The old roster is ours alone from here until it has been replaced: every node holds
  // its presence byte while it has the roster open, so none is reading or writing it.
  // Only whole records are kept: a torn last record (a crash or a full disk in the middle
  // of an append) is dropped, and so is every empty record.
  const std::string target = platform::upper(ownerName);
  const long long torn = old.tornBytes();
  std::string kept;
  old.scan(1, [&](int, const unsigned char* bytes) {
    const std::string_view owner(reinterpret_cast<const char*>(bytes), kOwnerWidth);
    if (platform::upper(platform::withoutTrailingBlanks(owner)) == target) return true;
    if (owner.front() == ' ' || isEmptySlot(bytes)) return true;  // an empty record goes at every delete
    kept.append(owner.data(), kRecordSize);
    return true;
  });

  platform::ReplaceOptions replace;
  replace.scratchName = kScratchFileName;
  replace.onStage = [&](platform::ReplaceStage s) {
    switch (s) {
      case platform::ReplaceStage::scratchCreated: return stage(CompactStage::scratchCreated);
      case platform::ReplaceStage::halfWritten: return stage(CompactStage::halfWritten);
      case platform::ReplaceStage::scratchWritten: return stage(CompactStage::scratchWritten);
      case platform::ReplaceStage::renamed: return stage(CompactStage::renamed);
    }
  };
  platform::replaceFileAtomically(path, kept, replace, calls);
  old.close();
  return {true, torn};
}

}  // namespace grapplon::roster
