/*
 * Turns the league's state, remote wrestlers and scores into sealed binary files and back, and
 * supplies the lock, log, hash and text helpers around them. A save writes its fields through a
 * ByteWriter, sealed frames them, and replace puts the file in place; a load goes back through
 * unsealed and a ByteReader. Fields carry no tags, so each load must read in the very order and
 * widths its save writes. Loads and saves do not lock by themselves: a caller that changes a file
 * needs one LeagueLock from the load to the save, or another run's changes could be lost.
 */
#include "league/store.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "league/wire.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

// One number serves all three .dat files, and unsealed accepts no other. A change to any field's
// order or width needs a new number, or old files would be misread.
constexpr uint8_t kStoreVersion = 1;

// A file's bytes: magic, version, content, CRC-32 of all before it.
std::string sealed(std::string_view magic, ByteWriter& content) {
  ByteWriter out;
  out.bytes(magic);
  out.u8(kStoreVersion);
  out.bytes(content.str());
  out.u32(crc32(out.str()));
  return std::move(out.str());
}

// The content of a sealed file, or nullopt when it is missing; a damaged file throws.
std::optional<std::string> unsealed(const LeagueFiles& files, const fs::path& path, std::string_view magic) {
  const auto bytes = files.read(path);
  if (!bytes) return std::nullopt;
  // One version byte and four check sum bytes: with a four-letter magic the least size is 9. This
  // is tested first because the size() - 4 below would wrap on a shorter file.
  const size_t min = magic.size() + 1 + 4;
  if (bytes->size() < min || std::string_view(*bytes).substr(0, magic.size()) != magic)
    throw std::runtime_error(path.string() + " is not a league file");
  ByteReader tail(std::string_view(*bytes).substr(bytes->size() - 4));
  if (tail.u32() != crc32(std::string_view(*bytes).substr(0, bytes->size() - 4)))
    throw std::runtime_error(path.string() + " is damaged (check sum)");
  // Tested after the check sum, so a flipped bit in the version byte is reported as damage and not
  // as another version.
  if (static_cast<uint8_t>((*bytes)[magic.size()]) != kStoreVersion)
    throw std::runtime_error(path.string() + " is of another version of the door");
  return bytes->substr(magic.size() + 1, bytes->size() - min);
}

std::runtime_error damaged(const fs::path& path) { return std::runtime_error(path.string() + " is damaged"); }

void putImage(ByteWriter& w, const roster::RecordBytes& image) {
  w.bytes(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

void getImage(ByteReader& r, roster::RecordBytes& image) {
  std::string_view b = r.bytes(image.size());
  // After a failed read the image keeps the bytes it had.
  if (!r.failed()) std::copy(b.begin(), b.end(), image.begin());
}

std::string getString(ByteReader& r) {
  const uint16_t n = r.u16();
  return std::string(r.bytes(n));
}

// The length goes out in 16 bits, so s may hold at most 65535 bytes; getString relies on it to
// find the next field.
void putString(ByteWriter& w, std::string_view s) {
  w.u16(static_cast<uint16_t>(s.size()));
  w.bytes(s);
}

}  // namespace

LeagueFiles::LeagueFiles(const fs::path& gameDir, platform::SystemCalls& calls)
    : gameDir_(gameDir), dir_(gameDir / "league"), calls_(&calls) {}

void LeagueFiles::create() const {
  // The empty name stands for league/ itself, which is made before the folders in it.
  for (const char* sub : {"", "held", "refused", "sent", "out"}) platform::makeFolders(dir_ / sub, *calls_);
}

std::optional<std::string> LeagueFiles::read(const fs::path& path) const {
  return platform::readFileIfThere(path, *calls_);
}

void LeagueFiles::replace(const fs::path& path, std::string_view content) const {
  platform::replaceFileAtomically(path, content, {}, *calls_);
}

LeagueState LeagueFiles::loadState() const {
  LeagueState s;
  const fs::path p = path("state.dat");
  const auto content = unsealed(*this, p, "GLST");
  // Without a state.dat the defaults stand, so the board's first packet gets number 1.
  if (!content) return s;
  ByteReader r(*content);
  s.nextSequence = r.u64();
  s.outqSent = r.u64();
  s.lastExport = r.u64();
  s.scoresHash = getString(r);
  // The count comes from the file, so failed() is tested too: a count larger than the content ends
  // the loop at the first read that fails.
  for (uint32_t n = r.u32(), i = 0; i < n && !r.failed(); ++i) {
    const uint16_t origin = r.u16();
    OriginState& o = s.origins[origin];
    o.lastApplied = r.u64();
    o.lastReceived = r.u64();
    o.gapSince = r.u64();
    o.resendAsked = r.u64();
    for (uint32_t m = r.u32(), j = 0; j < m && !r.failed(); ++j) {
      const uint64_t seq = r.u64();
      SeenPacket& seen = o.seen[seq];
      seen.when = r.u64();
      // The hash has no length in front; encodeState writes the same fixed size.
      seen.hash = std::string(r.bytes(crypto_generichash_BYTES));
    }
  }
  for (uint32_t n = r.u32(), i = 0; i < n && !r.failed(); ++i) {
    HomeWrestler h;
    h.id = r.u64();
    h.revision = r.u32();
    h.gone = r.u8() != 0;
    h.owner = getString(r);
    getImage(r, h.image);
    s.home.push_back(std::move(h));
  }
  for (uint32_t n = r.u32(), i = 0; i < n && !r.failed(); ++i) {
    QueuedFile q;
    q.board = r.u16();
    q.packetName = getString(r);
    s.queue.push_back(std::move(q));
  }
  // The content must be used up exactly. Bytes left over mean the fields were not read as they
  // were written, which a correct check sum cannot show.
  if (!r.atEnd()) throw damaged(p);
  return s;
}

void LeagueFiles::saveState(const LeagueState& s) const {
  replace(path("state.dat"), encodeState(s));
}

// Origins and seen packets come out in key order because they are maps, while home and queue keep
// the order of their vectors. The order of the fields is the one loadState reads.
std::string encodeState(const LeagueState& s) {
  ByteWriter w;
  w.u64(s.nextSequence);
  w.u64(s.outqSent);
  w.u64(s.lastExport);
  putString(w, s.scoresHash);
  w.u32(static_cast<uint32_t>(s.origins.size()));
  for (const auto& [origin, o] : s.origins) {
    w.u16(origin);
    w.u64(o.lastApplied);
    w.u64(o.lastReceived);
    w.u64(o.gapSince);
    w.u64(o.resendAsked);
    w.u32(static_cast<uint32_t>(o.seen.size()));
    for (const auto& [seq, seen] : o.seen) {
      w.u64(seq);
      w.u64(seen.when);
      w.fixed(seen.hash, crypto_generichash_BYTES);
    }
  }
  w.u32(static_cast<uint32_t>(s.home.size()));
  for (const HomeWrestler& h : s.home) {
    w.u64(h.id);
    w.u32(h.revision);
    w.u8(h.gone ? 1 : 0);
    putString(w, h.owner);
    putImage(w, h.image);
  }
  w.u32(static_cast<uint32_t>(s.queue.size()));
  for (const QueuedFile& q : s.queue) {
    w.u16(q.board);
    putString(w, q.packetName);
  }
  return sealed("GLST", w);
}

std::vector<RemoteWrestler> LeagueFiles::loadRemote() const {
  std::vector<RemoteWrestler> out;
  const fs::path p = path("remote.dat");
  const auto content = unsealed(*this, p, "GLRM");
  if (!content) return out;
  ByteReader r(*content);
  const uint32_t n = r.u32();
  // The sum is the size of one entry: 15 bytes of fields and the record. Dividing the content by
  // it caps the reservation, so a wrong count cannot ask for more memory than the file could fill.
  out.reserve(std::min<size_t>(n, content->size() / (2 + 8 + 4 + 1 + roster::kRecordSize)));
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    RemoteWrestler w;
    w.board = r.u16();
    w.id = r.u64();
    w.revision = r.u32();
    w.gone = r.u8() != 0;
    getImage(r, w.image);
    out.push_back(w);
  }
  if (!r.atEnd()) throw damaged(p);
  return out;
}

void LeagueFiles::saveRemote(const std::vector<RemoteWrestler>& remote) const {
  ByteWriter w;
  w.str().reserve(remote.size() * (2 + 8 + 4 + 1 + roster::kRecordSize) + 16);
  w.u32(static_cast<uint32_t>(remote.size()));
  for (const RemoteWrestler& r : remote) {
    w.u16(r.board);
    w.u64(r.id);
    w.u32(r.revision);
    w.u8(r.gone ? 1 : 0);
    putImage(w, r.image);
  }
  replace(path("remote.dat"), sealed("GLRM", w));
}

std::vector<ScoreRow> LeagueFiles::loadScores() const {
  std::vector<ScoreRow> out;
  const fs::path p = path("scores.dat");
  const auto content = unsealed(*this, p, "GLSC");
  if (!content) return out;
  ByteReader r(*content);
  for (uint32_t n = r.u32(), i = 0; i < n && !r.failed(); ++i) out.push_back(readScoreRow(r));
  if (!r.atEnd()) throw damaged(p);
  return out;
}

// The layout of a row is set by writeScoreRow and readScoreRow, so a change in those two also
// changes scores.dat.
void LeagueFiles::saveScores(const std::vector<ScoreRow>& rows) const {
  ByteWriter w;
  w.u32(static_cast<uint32_t>(rows.size()));
  for (const ScoreRow& s : rows) writeScoreRow(w, s);
  replace(path("scores.dat"), sealed("GLSC", w));
}

void LeagueFiles::log(uint64_t now, std::string_view line) const {
  // visibleText turns a newline inside the line into \x0a, so each call adds exactly one line to
  // the log.
  platform::appendToFile(path("league.log"), utcText(now) + " " + visibleText(line) + "\n", {}, *calls_);
}

// Bytes are replaced one for one, so the length and the place of each field stay the same. Other
// bytes from 0x80 up are kept, unlike in visibleText.
void blankControls(unsigned char* text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (text[i] < 0x20 || text[i] == 0x7F || text[i] == 0x9B) text[i] = ' ';
}

void blankControls(std::string& text) { blankControls(reinterpret_cast<unsigned char*>(text.data()), text.size()); }

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: as a negative char, a high byte would give an index outside kDigits
  // below.
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    // The high half comes first: 0x1B gives 1 and 11, written \x1b.
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

LeagueLock::LeagueLock(const LeagueFiles& files, bool wait) {
  using platform::LockedFile;
  LockedFile file = LockedFile::open(files.path("league.lock"), LockedFile::Access::readWriteCreate, 0, files.calls());
  if (wait) {
    file.lock(platform::LockKind::exclusive, 0, 0).keep();
  } else if (auto lock = file.tryLock(platform::LockKind::exclusive, 0, 0)) {
    lock->keep();
  } else {
    return;
  }
  // Set last, once the lock is taken. When another run has it, the return above leaves file_
  // closed, and held() says false.
  file_ = std::move(file);
}

LeagueLock::~LeagueLock() = default;

std::string hashOf(std::string_view bytes) {
  // Calling sodium_init again is harmless: it returns 1 when the library is already set up, so
  // just a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  std::string h(crypto_generichash_BYTES, '\0');
  // The null key of length 0 asks for the plain, unkeyed hash.
  crypto_generichash(reinterpret_cast<unsigned char*>(h.data()), h.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return h;
}

std::string utcText(uint64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds(seconds)};
  // Rounding down to whole days splits the date from the time: 90061 seconds is day 1 and 3661
  // seconds, so the text is 1970-01-02 01:01:01.
  const auto day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss time{t - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return buf;
}

}  // namespace grapplon::league
