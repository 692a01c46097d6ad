// player.dat: record reads and writes at their offsets under byte-range locks, the
// locked append and read-modify-write, the built-in records, and the compaction that
// replaces the roster whole. How the locks are laid out is told in player_file.h.
#include "roster/player_file.h"

#include <algorithm>
#include <cerrno>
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

// Finishes an intent left open for record n (see result_intent.h); the caller holds the
// record's lock.
void settleIntent(const LockedFile& file, int n) {
  const fs::path league = leagueFolderOf(file.path());
  const auto intent = readOpenIntent(league);
  if (!intent || intent->recordNo != n) return;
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
  clearIntent(league);
}

}  // namespace

PlayerFile PlayerFile::open(const fs::path& path, platform::SystemCalls& calls) {
  fs::path actual = platform::findIgnoringCase(path);
  return PlayerFile(openAndJoin(actual, calls));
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
  const long long before = file_.length();
  const int n = countForLength(before) + 1;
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
  const std::string_view key =
      platform::withoutTrailingBlanks(userName.substr(0, std::min<size_t>(userName.size(), kOwnerWidth)));
  std::optional<int> found;
  scan(1, [&](int n, const unsigned char* bytes) {
    const std::string_view owner(reinterpret_cast<const char*>(bytes), kOwnerWidth);
    if (platform::withoutTrailingBlanks(owner) == key && !isEmptySlot(bytes)) found = n;
    return !found;
  });
  return found;
}

namespace {

// The read-modify-write of one record's counts; the caller holds the record's lock.
WrestlerRecord addOutcome(const LockedFile& file, int n, Outcome outcome) {
  settleIntent(file, n);
  if (n > countForLength(file.length()))
    throw DoorError(errc::kInputPastEnd, 0,
                    "record " + std::to_string(n) + " past the end of " + file.path().string());
  RecordBytes bytes{};
  file.readExactly(bytes.data(), bytes.size(), recordStart(n));
  WrestlerRecord r = decode(bytes);
  // Only the count that changes is rewritten (a fresh "0   " stays as it is); the score
  // is the difference of the counts as stored.
  int wins = std::clamp(readCount(r.wins), -999, 999);
  int losses = std::clamp(readCount(r.losses), -999, 999);
  if (outcome == Outcome::win) r.wins = writeCount(++wins);
  if (outcome == Outcome::loss) r.losses = writeCount(++losses);
  r.score = writeCount(readCount(r.wins) - readCount(r.losses));
  bytes = encode(r);
  file.writeExactly(bytes.data(), bytes.size(), recordStart(n));
  return decode(bytes);
}

}  // namespace

WrestlerRecord PlayerFile::recordResult(int n, Outcome outcome) {
  checkNumber(n);
  auto lock = lockCurrent(LockKind::exclusive, recordStart(n), kRecordSize);
  return addOutcome(file_, n, outcome);
}

WrestlerRecord PlayerFile::recordResults(int first, Outcome firstOutcome, int second, Outcome secondOutcome) {
  checkNumber(first);
  checkNumber(second);
  // One range from the lower record to the end of the higher: a single lock, so two
  // nodes recording matches never hold one record each while waiting for the other.
  const int low = std::min(first, second), high = std::max(first, second);
  auto lock = lockCurrent(LockKind::exclusive, recordStart(low), recordStart(high) + kRecordSize - recordStart(low));
  // Both records must be there before either is changed.
  if (high > countForLength(file_.length()))
    throw DoorError(errc::kInputPastEnd, 0,
                    "record " + std::to_string(high) + " past the end of " + file_.path().string());
  addOutcome(file_, first, firstOutcome);
  return addOutcome(file_, second, secondOutcome);
}

void PlayerFile::settleOpenIntent() {
  const auto intent = readOpenIntent(leagueFolderOf(file_.path()));
  if (!intent) return;
  auto lock = lockCurrent(LockKind::exclusive, recordStart(intent->recordNo), kRecordSize);
  settleIntent(file_, intent->recordNo);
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
  clearIntent(league);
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

bool compactRoster(const fs::path& rosterPath, std::string_view ownerName,
                   const std::function<void(CompactStage)>& onStage, platform::SystemCalls& calls) {
  auto stage = [&](CompactStage s) {
    if (onStage) onStage(s);
  };
  const fs::path path = platform::findIgnoringCase(rosterPath);
  if (!platform::fileExists(path)) return true;

  PlayerFile old = PlayerFile::open(path, calls);
  if (!old.tryTakeAlone()) return false;
  stage(CompactStage::locked);
  // A result of the league left half-applied is finished before records move.
  old.settleOpenIntent();

  // The old roster is ours alone from here until it has been replaced: every node holds
  // its presence byte while it has the roster open, so none is reading or writing it.
  const std::string target = platform::upper(ownerName);
  const int count = old.recordCount();
  std::string kept;
  kept.reserve(static_cast<size_t>(count) * kRecordSize);
  for (int n = 1; n <= count; ++n) {
    const RecordBytes bytes = encode(old.readRecord(n));
    const std::string_view owner(reinterpret_cast<const char*>(bytes.data()), kOwnerWidth);
    if (platform::upper(platform::withoutTrailingBlanks(owner)) == target) continue;
    if (owner.front() == ' ') continue;  // an empty record goes at every delete
    kept.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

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
  return true;
}

}  // namespace grapplon::roster
