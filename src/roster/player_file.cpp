// player.dat: record reads and writes with pread/pwrite under byte-range locks, the
// locked append and read-modify-write, the built-in records, and the compaction that
// replaces the roster whole. How the locks are laid out is told in player_file.h.
#include "roster/player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

namespace grapplon::roster {
namespace fs = std::filesystem;
using platform::DoorError;
namespace errc = platform::errc;

namespace {

constexpr int kOwnerWidth = 30;
// Lock bytes far beyond any record (1 TiB holds six billion records).
constexpr off_t kPresenceByte = off_t{1} << 40;
constexpr off_t kAppendByte = kPresenceByte + 1;
// Every record lies below this: the range a whole-roster read locks.
constexpr off_t kRecordsEnd = kPresenceByte;

[[noreturn]] void fail(int err, const fs::path& path, const char* what) {
  throw DoorError(platform::errorCodeFromErrno(err), 0,
                  std::string(what) + " " + path.string() + ": " + std::strerror(err), err);
}

off_t recordStart(int n) { return static_cast<off_t>(n - 1) * kRecordSize; }

// Waits for (or with `wait` false, tries) an open-file-description lock. False only when
// the lock was not free and `wait` is false.
bool setLock(int fd, short type, off_t start, off_t length, bool wait, const fs::path& path) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
    fail(errno, path, "lock");
  }
}

int openRosterFd(const fs::path& path) {
  // Never through a symlink planted in a shared game directory, and never a FIFO or a
  // device in the roster's place.
  int fd = platform::openRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
  if (fd < 0) fail(errno, path, "open");
  return fd;
}

bool sameFile(int fd, const fs::path& path, bool missingIsError) {
  struct stat a {
  }, b{};
  if (::fstat(fd, &a) != 0) fail(errno, path, "stat");
  if (::stat(path.c_str(), &b) != 0) {
    if (errno == ENOENT && !missingIsError) return false;
    fail(errno, path, "stat");
  }
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the roster and joins it (the presence byte, shared), making sure the descriptor
// is the file the path names once the lock is held: a compaction may have renamed a new
// roster over the old one while this waited.
int openAndJoin(const fs::path& path) {
  for (;;) {
    int fd = openRosterFd(path);
    try {
      setLock(fd, F_RDLCK, kPresenceByte, 1, true, path);
      if (sameFile(fd, path, false)) return fd;
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
}

long long fileLength(int fd, const fs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno, path, "stat");
  return st.st_size;
}

// Length / 180 to the nearest whole number, an exact half to the even neighbour (as the
// roster's record count has always been worked out).
int countForLength(long long length) {
  long long q = length / kRecordSize;
  const long long r = length % kRecordSize;
  if (r * 2 > kRecordSize || (r * 2 == kRecordSize && (q & 1))) ++q;
  return static_cast<int>(q);
}

void readExactly(int fd, unsigned char* out, size_t size, off_t at, const fs::path& path) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out + done, size - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, path, "read");
    }
    if (n == 0) throw DoorError(errc::kInputPastEnd, 0, "record cut short in " + path.string());
    done += static_cast<size_t>(n);
  }
}

void writeExactly(int fd, const unsigned char* data, size_t size, off_t at, const fs::path& path) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, path, "write");
    }
    done += static_cast<size_t>(n);
  }
}

void checkNumber(int n) {
  if (n < 1) throw DoorError(errc::kBadRecordNumber, 0, "record number " + std::to_string(n));
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view withoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

class PlayerFile::Lock {
 public:
  Lock(int fd, short type, off_t start, off_t length, const fs::path& path)
      : fd_(fd), start_(start), length_(length) {
    setLock(fd, type, start, length, true, path);
  }
  Lock(Lock&& other) noexcept : fd_(other.fd_), start_(other.start_), length_(other.length_) {
    other.fd_ = -1;
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Lock& operator=(Lock&&) = delete;
  ~Lock() { release(); }
  void release() {
    if (fd_ < 0) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start_;
    fl.l_len = length_;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
    fd_ = -1;
  }

 private:
  int fd_;
  off_t start_, length_;
};

PlayerFile PlayerFile::open(const fs::path& path) {
  fs::path actual = platform::findIgnoringCase(path);
  return PlayerFile(openAndJoin(actual), actual);
}

PlayerFile::PlayerFile(PlayerFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

PlayerFile& PlayerFile::operator=(PlayerFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

PlayerFile::~PlayerFile() { close(); }

void PlayerFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PlayerFile::replaced() const { return !sameFile(fd_, path_, true); }

void PlayerFile::reopen() const {
  int fd = openAndJoin(path_);
  ::close(fd_);
  fd_ = fd;
}

PlayerFile::Lock PlayerFile::lockCurrent(short type, long long start, long long length) const {
  if (fd_ < 0) throw DoorError(errc::kBadFileNumber, 0, "roster not open");
  for (;;) {
    Lock lock(fd_, type, start, length, path_);
    if (!replaced()) return lock;
    lock.release();
    reopen();
  }
}

int PlayerFile::recordCount() const {
  Lock lock = lockCurrent(F_RDLCK, kAppendByte, 1);
  return countForLength(fileLength(fd_, path_));
}

WrestlerRecord PlayerFile::readRecord(int n) const {
  checkNumber(n);
  Lock lock = lockCurrent(F_RDLCK, recordStart(n), kRecordSize);
  if (n > countForLength(fileLength(fd_, path_)))
    throw DoorError(errc::kInputPastEnd, 0,
                    "record " + std::to_string(n) + " past the end of " + path_.string());
  RecordBytes bytes{};
  readExactly(fd_, bytes.data(), bytes.size(), recordStart(n), path_);
  return decode(bytes);
}

void PlayerFile::writeRecord(int n, const WrestlerRecord& record) {
  checkNumber(n);
  Lock counting = lockCurrent(F_RDLCK, kAppendByte, 1);
  Lock lock(fd_, F_WRLCK, recordStart(n), kRecordSize, path_);
  // A record beyond count + 1 would leave a hole of zero bytes in the roster.
  if (n > countForLength(fileLength(fd_, path_)) + 1)
    throw DoorError(errc::kBadRecordNumber, 0,
                    "record " + std::to_string(n) + " beyond the end of " + path_.string());
  const RecordBytes bytes = encode(record);
  writeExactly(fd_, bytes.data(), bytes.size(), recordStart(n), path_);
}

int PlayerFile::appendRecord(const WrestlerRecord& record) {
  Lock appending = lockCurrent(F_WRLCK, kAppendByte, 1);
  const int n = countForLength(fileLength(fd_, path_)) + 1;
  Lock lock(fd_, F_WRLCK, recordStart(n), kRecordSize, path_);
  const RecordBytes bytes = encode(record);
  const long long before = fileLength(fd_, path_);
  try {
    writeExactly(fd_, bytes.data(), bytes.size(), recordStart(n), path_);
  } catch (const DoorError&) {
    // A full disk can take part of the record: cut the file back, so the roster never
    // ends in a torn record that every later scan would trip over.
    if (::ftruncate(fd_, static_cast<off_t>(before)) != 0) {
      // Nothing more can be done; the error that stopped the write is the one reported.
    }
    throw;
  }
  return n;
}

std::vector<WrestlerRecord> PlayerFile::readAllRecords() const {
  Lock counting = lockCurrent(F_RDLCK, kAppendByte, 1);
  const int count = countForLength(fileLength(fd_, path_));
  Lock records(fd_, F_RDLCK, 0, kRecordsEnd, path_);
  const int whole = static_cast<int>(std::min<long long>(count, fileLength(fd_, path_) / kRecordSize));
  std::vector<WrestlerRecord> out;
  out.reserve(static_cast<size_t>(whole));
  constexpr int kRun = 512;
  std::vector<unsigned char> run;
  for (int first = 1; first <= whole; first += kRun) {
    const int n = std::min(kRun, whole - first + 1);
    run.resize(static_cast<size_t>(n) * kRecordSize);
    readExactly(fd_, run.data(), run.size(), recordStart(first), path_);
    for (int i = 0; i < n; ++i) {
      RecordBytes bytes{};
      std::copy_n(run.data() + static_cast<size_t>(i) * kRecordSize, kRecordSize, bytes.begin());
      out.push_back(decode(bytes));
    }
  }
  return out;
}

std::optional<int> PlayerFile::findOwner(std::string_view userName) const {
  const std::string_view key =
      withoutTrailingBlanks(userName.substr(0, std::min<size_t>(userName.size(), kOwnerWidth)));
  Lock counting = lockCurrent(F_RDLCK, kAppendByte, 1);
  const int count = countForLength(fileLength(fd_, path_));
  Lock records(fd_, F_RDLCK, 0, kRecordsEnd, path_);
  // A last record cut short (the count rounds a part of one up) holds no owner to find.
  const int whole = static_cast<int>(std::min<long long>(count, fileLength(fd_, path_) / kRecordSize));
  // Read in runs of records, not one call per record: a scan of a large roster is then
  // a few dozen reads.
  constexpr int kRun = 512;
  std::vector<unsigned char> run;
  for (int first = 1; first <= whole; first += kRun) {
    const int n = std::min(kRun, whole - first + 1);
    run.resize(static_cast<size_t>(n) * kRecordSize);
    readExactly(fd_, run.data(), run.size(), recordStart(first), path_);
    for (int i = 0; i < n; ++i) {
      const std::string_view owner(reinterpret_cast<const char*>(run.data()) + static_cast<size_t>(i) * kRecordSize,
                                   kOwnerWidth);
      if (withoutTrailingBlanks(owner) == key) return first + i;
    }
  }
  return std::nullopt;
}

namespace {

// The read-modify-write of one record's counts; the caller holds the record's lock.
WrestlerRecord addOutcome(int fd, int n, Outcome outcome, const fs::path& path) {
  if (n > countForLength(fileLength(fd, path)))
    throw DoorError(errc::kInputPastEnd, 0, "record " + std::to_string(n) + " past the end of " + path.string());
  RecordBytes bytes{};
  readExactly(fd, bytes.data(), bytes.size(), recordStart(n), path);
  WrestlerRecord r = decode(bytes);
  // Only the count that changes is rewritten (a fresh "0   " stays as it is); the score
  // is the difference of the counts as stored.
  int wins = std::clamp(readCount(r.wins), -999, 999);
  int losses = std::clamp(readCount(r.losses), -999, 999);
  if (outcome == Outcome::win) r.wins = writeCount(++wins);
  if (outcome == Outcome::loss) r.losses = writeCount(++losses);
  r.score = writeCount(readCount(r.wins) - readCount(r.losses));
  bytes = encode(r);
  writeExactly(fd, bytes.data(), bytes.size(), recordStart(n), path);
  return decode(bytes);
}

}  // namespace

WrestlerRecord PlayerFile::recordResult(int n, Outcome outcome) {
  checkNumber(n);
  Lock lock = lockCurrent(F_WRLCK, recordStart(n), kRecordSize);
  return addOutcome(fd_, n, outcome, path_);
}

WrestlerRecord PlayerFile::recordResults(int first, Outcome firstOutcome, int second, Outcome secondOutcome) {
  checkNumber(first);
  checkNumber(second);
  // One range from the lower record to the end of the higher: a single lock, so two
  // nodes recording matches never hold one record each while waiting for the other.
  const int low = std::min(first, second), high = std::max(first, second);
  Lock lock = lockCurrent(F_WRLCK, recordStart(low), recordStart(high) + kRecordSize - recordStart(low));
  // Both records must be there before either is changed.
  if (high > countForLength(fileLength(fd_, path_)))
    throw DoorError(errc::kInputPastEnd, 0, "record " + std::to_string(high) + " past the end of " + path_.string());
  addOutcome(fd_, first, firstOutcome, path_);
  return addOutcome(fd_, second, secondOutcome, path_);
}

bool PlayerFile::tryTakeAlone() {
  if (fd_ < 0) throw DoorError(errc::kBadFileNumber, 0, "roster not open");
  for (;;) {
    if (!setLock(fd_, F_WRLCK, kPresenceByte, 1, false, path_)) return false;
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
                   const std::function<void(CompactStage)>& onStage) {
  auto stage = [&](CompactStage s) {
    if (onStage) onStage(s);
  };
  const fs::path path = platform::findIgnoringCase(rosterPath);
  if (!platform::fileExists(path)) return true;
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const fs::path scratch = dir / kScratchFileName;

  PlayerFile old = PlayerFile::open(path);
  if (!old.tryTakeAlone()) return false;
  stage(CompactStage::locked);

  // The old roster is ours alone from here until it has been replaced: every node holds
  // its presence byte while it has the roster open, so none is reading or writing it.
  const std::string target = upper(ownerName);
  const int count = old.recordCount();
  std::vector<unsigned char> kept;
  kept.reserve(static_cast<size_t>(count) * kRecordSize);
  for (int n = 1; n <= count; ++n) {
    const RecordBytes bytes = encode(old.readRecord(n));
    const std::string_view owner(reinterpret_cast<const char*>(bytes.data()), kOwnerWidth);
    if (upper(withoutTrailingBlanks(owner)) == target) continue;
    if (owner.front() == ' ') continue;  // an empty record goes at every delete
    kept.insert(kept.end(), bytes.begin(), bytes.end());
  }

  struct stat st {};
  mode_t mode = 0644;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  ::unlink(scratch.c_str());  // left by a compaction that was cut off; never the roster
  int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail(errno, scratch, "create");
  try {
    stage(CompactStage::scratchCreated);
    const size_t half = kept.size() / 2;
    writeExactly(fd, kept.data(), half, 0, scratch);
    stage(CompactStage::halfWritten);
    writeExactly(fd, kept.data() + half, kept.size() - half, static_cast<off_t>(half), scratch);
    if (::fchmod(fd, mode) != 0) fail(errno, scratch, "chmod");
    if (::fsync(fd) != 0) fail(errno, scratch, "fsync");
    if (::close(fd) != 0) {
      fd = -1;
      fail(errno, scratch, "close");
    }
    fd = -1;
    stage(CompactStage::scratchWritten);
    if (::rename(scratch.c_str(), path.c_str()) != 0) fail(errno, path, "rename");
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(scratch.c_str());
    throw;
  }
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  stage(CompactStage::renamed);
  old.close();
  return true;
}

}  // namespace grapplon::roster
