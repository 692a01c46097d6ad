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
#include "roster/result_intent.h"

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

// Finishes an intent left open for record n (see result_intent.h); the caller holds the
// record's lock.
void settleIntent(const LockedFile& file, int n) {
  const fs::path league = leagueFolderOf(file.path());
  const auto intent = readOpenIntent(league, n);
  if (!intent) {
    clearIntent(league, n);  // none, or one torn before the record was touched
    return;
  }
  if (n <= countForLength(file.length()) && file.length() >= recordStart(n) + kRecordSize) {
    RecordBytes bytes{};
    file.readExactly(bytes.data(), bytes.size(), recordStart(n));
    WrestlerRecord r = decode(bytes);
    if (readCount(r.wins) == intent->winsBefore && readCount(r.losses) == intent->lossesBefore &&
        (intent->winsBefore != intent->winsAfter || intent->lossesBefore != intent->lossesAfter)) {
      if (intent->winsAfter != intent->winsBefore) r.wins = writeCount(intent->winsAfter);
      if (intent->lossesAfter != intent->lossesBefore) r.losses = writeCount(intent->lossesAfter);
      r.score = writeCount(readCount(r.wins) - readCount(r.losses));
      bytes = encode(r);
      file.writeExactly(bytes.data(), bytes.size(), recordStart(n));
      file.sync();
    }
  }
  if (!halfApplied(league, intent->matchId)) markHalfApplied(league, intent->matchId);
  clearIntent(league, n);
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
  auto lock = file_.lock(LockKind::exclusive, recordStart(n), kRecordSize);
  // A record beyond count + 1 would leave a hole of zero bytes in the roster.
  if (n > countForLength(file_.length()) + 1)
    throw DoorError(errc::kBadRecordNumber, 0,
                    "record " + std::to_string(n) + " beyond the end of " + file_.path().string());
  settleIntent(file_, n);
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

// The journal of a match's result: the records it changes, each as it was and as it is
// to be, so the next roster to open after a crash can finish the result (or see that it
// was finished, or overtaken). "GRJ1", the number of records (1 or 2), then per record
// its number (32-bit) and its 180 bytes before and after, then an FNV-1a sum of all
// that; all integers little-endian. An empty or unreadable journal holds no result.
struct Intent {
  int n = 0;
  RecordBytes before{}, after{};
};

constexpr char kJournalMagic[4] = {'G', 'R', 'J', '1'};

uint32_t checksum(const std::string& bytes, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
  return h;
}

void putInt(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getInt(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

std::string encodeJournal(const std::vector<Intent>& intents) {
  std::string out(kJournalMagic, 4);
  putInt(out, static_cast<uint32_t>(intents.size()));
  for (const Intent& i : intents) {
    putInt(out, static_cast<uint32_t>(i.n));
    out.append(reinterpret_cast<const char*>(i.before.data()), i.before.size());
    out.append(reinterpret_cast<const char*>(i.after.data()), i.after.size());
  }
  putInt(out, checksum(out, out.size()));
  return out;
}

std::vector<Intent> decodeJournal(const std::string& in) {
  constexpr size_t kEntry = 4 + 2 * kRecordSize;
  if (in.size() < 12 || in.compare(0, 4, kJournalMagic, 4) != 0) return {};
  const uint32_t count = getInt(in, 4);
  if (count < 1 || count > 2 || in.size() != 8 + count * kEntry + 4) return {};
  if (getInt(in, in.size() - 4) != checksum(in, in.size() - 4)) return {};
  std::vector<Intent> out(count);
  for (uint32_t k = 0; k < count; ++k) {
    const size_t at = 8 + k * kEntry;
    const uint32_t n = getInt(in, at);
    if (n < 1 || n > static_cast<uint32_t>(std::numeric_limits<int>::max())) return {};
    out[k].n = static_cast<int>(n);
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at + 4), kRecordSize, out[k].before.begin());
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at + 4 + kRecordSize), kRecordSize, out[k].after.begin());
  }
  return out;
}

// The lock over every record an intent names (one range, as a result takes it).
LockedFile::Lock lockIntents(const LockedFile& file, const std::vector<Intent>& intents) {
  int low = intents[0].n, high = intents[0].n;
  for (const Intent& i : intents) {
    low = std::min(low, i.n);
    high = std::max(high, i.n);
  }
  return file.lock(LockKind::exclusive, recordStart(low), recordStart(high) + kRecordSize - recordStart(low));
}

}  // namespace

fs::path PlayerFile::journalPath() const {
  const fs::path dir = file_.path().parent_path();
  return (dir.empty() ? fs::path(".") : dir) / kJournalFileName;
}

void PlayerFile::settleJournal() const {
  platform::SystemCalls& calls = file_.systemCalls();
  struct stat st {};
  if (calls.stat(journalPath().c_str(), &st) != 0 || st.st_size == 0) return;
  auto journalling = lockCurrent(LockKind::exclusive, kJournalByte, 1);
  LockedFile journal = LockedFile::open(journalPath(), LockedFile::Access::readWriteCreate, 0, calls);
  settle(journal);
}

void PlayerFile::settle(const LockedFile& journal) const {
  const long long length = journal.length();
  if (length == 0) return;
  std::string bytes;
  if (length <= 4096) {
    bytes.resize(static_cast<size_t>(length));
    journal.readExactly(bytes.data(), bytes.size(), 0);
  }
  const std::vector<Intent> intents = decodeJournal(bytes);
  if (!intents.empty()) {
    // A result cut off part-way: every record still as it was gets its new counts. A
    // record already changed (by this result, or by later ones after a journal whose
    // clearing never reached the disk) is left alone.
    auto records = lockIntents(file_, intents);
    bool wrote = false;
    for (const Intent& i : intents) {
      if (i.n > file_.length() / kRecordSize) continue;  // no longer there
      if (readAt(file_, i.n) != i.before) continue;
      writeAt(file_, i.n, i.after);
      wrote = true;
    }
    if (wrote) file_.sync();
  }
  journal.truncate(0);
}

WrestlerRecord PlayerFile::recordResult(int n, Outcome outcome) {
  checkNumber(n);
  auto lock = lockCurrent(LockKind::exclusive, recordStart(n), kRecordSize);
  settleIntent(file_, n);
  checkExists(file_, n);
  const RecordBytes after = withOutcome(readAt(file_, n), outcome);
  writeAt(file_, n, after);
  return decode(after);
}

WrestlerRecord PlayerFile::recordResults(int first, Outcome firstOutcome, int second, Outcome secondOutcome) {
  checkNumber(first);
  checkNumber(second);
  auto journalling = lockCurrent(LockKind::exclusive, kJournalByte, 1);
  LockedFile journal = LockedFile::open(journalPath(), LockedFile::Access::readWriteCreate, 0, file_.systemCalls());
  settle(journal);  // a result an earlier node left unfinished comes first

  // One range from the lower record to the end of the higher: a single lock, so two
  // nodes recording matches never hold one record each while waiting for the other.
  const int low = std::min(first, second), high = std::max(first, second);
  auto lock = file_.lock(LockKind::exclusive, recordStart(low), recordStart(high) + kRecordSize - recordStart(low));
  // Both records must be there before either is changed.
  checkExists(file_, high);
  settleIntent(file_, first);
  settleIntent(file_, second);
  std::vector<Intent> intents;
  Intent a;
  a.n = first;
  a.before = readAt(file_, first);
  a.after = withOutcome(a.before, firstOutcome);
  if (second == first) {
    a.after = withOutcome(a.after, secondOutcome);
    intents.push_back(a);
  } else {
    Intent b;
    b.n = second;
    b.before = readAt(file_, second);
    b.after = withOutcome(b.before, secondOutcome);
    intents.push_back(a);
    intents.push_back(b);
  }

  // The intent reaches the disk before either record changes; both records reach it
  // before the intent is cleared. A kill anywhere leaves the intent, whole or torn, and
  // the next roster to open finishes the result or finds nothing begun.
  const std::string entry = encodeJournal(intents);
  try {
    journal.writeExactly(entry.data(), entry.size(), 0);
    journal.truncate(static_cast<off_t>(entry.size()));
    journal.sync();
    for (const Intent& i : intents) writeAt(file_, i.n, i.after);
    file_.sync();
  } catch (const DoorError&) {
    // Put back what was written and drop the intent, so the failure reported has changed
    // nothing. Should that fail too, the intent stays and the next roster to open
    // finishes the result.
    try {
      for (const Intent& i : intents) writeAt(file_, i.n, i.before);
      journal.truncate(0);
    } catch (const DoorError&) {
    }
    throw;
  }
  try {
    // Cleared on the disk too, so no stale intent outlives a power cut (a roster put back
    // from a copy could otherwise match what it expects to find).
    journal.truncate(0);
    journal.sync();
  } catch (const DoorError&) {
    // The result is whole on the disk; the next roster to open finds it done.
  }
  return decode(intents.back().after);
}

void PlayerFile::settleOpenIntent() {
  for (int n : recordsWithOpenIntents(leagueFolderOf(file_.path()))) {
    auto lock = lockCurrent(LockKind::exclusive, recordStart(n), kRecordSize);
    settleIntent(file_, n);
  }
}

PlayerFile::HalfResult PlayerFile::applyRemoteHalf(int n, std::string_view owner, std::string_view matchId,
                                                   Outcome outcome, const std::function<void(HalfStage)>& onStage) {
  checkNumber(n);
  settleOpenIntent();
  const fs::path league = leagueFolderOf(file_.path());
  auto lock = lockCurrent(LockKind::exclusive, recordStart(n), kRecordSize);
  if (halfApplied(league, matchId)) return HalfResult::alreadyApplied;
  if (n > countForLength(file_.length()) || file_.length() < recordStart(n) + kRecordSize)
    return HalfResult::otherOwner;
  RecordBytes bytes{};
  file_.readExactly(bytes.data(), bytes.size(), recordStart(n));
  const WrestlerRecord before = decode(bytes);
  if (platform::withoutTrailingBlanks(before.ownerName) != platform::withoutTrailingBlanks(owner))
    return HalfResult::otherOwner;
  ResultIntent intent;
  intent.matchId = std::string(matchId);
  intent.recordNo = n;
  intent.winsBefore = intent.winsAfter = readCount(before.wins);
  intent.lossesBefore = intent.lossesAfter = readCount(before.losses);
  if (outcome == Outcome::win) intent.winsAfter = std::clamp(intent.winsBefore, -999, 999) + 1;
  if (outcome == Outcome::loss) intent.lossesAfter = std::clamp(intent.lossesBefore, -999, 999) + 1;
  intent.winsAfter = std::clamp(intent.winsAfter, -999, 999);
  intent.lossesAfter = std::clamp(intent.lossesAfter, -999, 999);
  writeIntent(league, intent);
  if (onStage) onStage(HalfStage::intentWritten);
  // The record goes from before to after as any writer settling the intent would take
  // it; then it is flushed, the match listed as applied and the intent removed.
  WrestlerRecord after = before;
  if (intent.winsAfter != intent.winsBefore) after.wins = writeCount(intent.winsAfter);
  if (intent.lossesAfter != intent.lossesBefore) after.losses = writeCount(intent.lossesAfter);
  after.score = writeCount(readCount(after.wins) - readCount(after.losses));
  bytes = encode(after);
  file_.writeExactly(bytes.data(), bytes.size(), recordStart(n));
  file_.sync();
  if (onStage) onStage(HalfStage::recordWritten);
  markHalfApplied(league, matchId);
  clearIntent(league, n);
  return HalfResult::applied;
}

bool PlayerFile::tryTakeAlone() {
  if (!file_.isOpen()) throw DoorError(errc::kBadFileNumber, 0, "roster not open");
  for (;;) {
    std::optional<LockedFile::Lock> alone = file_.tryLock(LockKind::exclusive, kPresenceByte, 1);
    if (!alone) return false;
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
  // A result of the league left half-applied, or a match's result cut off part-way, is
  // finished before records move.
  old.settleOpenIntent();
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
