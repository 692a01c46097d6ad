/*
 * Turns a change set into the bytes of a journal and back, and turns the older per-record intents
 * into change sets of the same kind. The encoder ends with a sum over all it wrote, and the
 * decoder checks that sum before it reads a field, so a half-written journal gives nothing rather
 * than part of a set. Intents go from file name to record number, from text to counts, and then,
 * with the record's present bytes, to a set. No file is touched and no lock taken here; the caller
 * does both.
 */
#include "roster/change_journal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

namespace grapplon::roster {

namespace {

constexpr std::string_view kMagic = "GRJ2";
constexpr std::string_view kOldMagic = "GRJ1";  // the version before keys

uint32_t checksum(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (const unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

void putInt(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads the journal's fields in order; any read past the end fails the whole journal.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool take(size_t n, std::string_view& out) {
    // Failure sticks, so callers may read several fields and check once. The subtraction cannot
    // wrap, because at_ never passes the end.
    if (failed_ || in_.size() - at_ < n) return !(failed_ = true);
    out = in_.substr(at_, n);
    at_ += n;
    return true;
  }
  uint32_t u32() {
    std::string_view b;
    if (!take(4, b)) return 0;
    uint32_t v = 0;
    // Lowest byte first: 01 02 00 00 reads as 513. The cast keeps bytes above 0x7F from being
    // sign-extended.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
    return v;
  }
  uint8_t u8() {
    std::string_view b;
    return take(1, b) ? static_cast<uint8_t>(b[0]) : 0;
  }
  bool failed() const { return failed_; }
  size_t at() const { return at_; }

 private:
  std::string_view in_;
  size_t at_ = 0;
  bool failed_ = false;
};

bool readCountOf(std::istringstream& in, int& out) { return static_cast<bool>(in >> out); }

}  // namespace

// The empty key passes. Blanks and line feeds do not, which lets player.done hold one key a line.
bool validKey(std::string_view key) {
  return key.size() <= kMaxKeyLength &&
         std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

std::string encodeJournal(const ChangeSet& set) {
  std::string out(kMagic);
  out.push_back(static_cast<char>(set.key.size()));
  out += set.key;
  putInt(out, static_cast<uint32_t>(set.records.size()));
  for (const ChangedRecord& r : set.records) {
    putInt(out, static_cast<uint32_t>(r.recordNo));
    out.append(reinterpret_cast<const char*>(r.before.data()), r.before.size());
    out.append(reinterpret_cast<const char*>(r.after.data()), r.after.size());
  }
  // The sum is worked out before putInt appends it, so it covers everything but itself.
  putInt(out, checksum(out));
  return out;
}

std::optional<ChangeSet> decodeJournal(std::string_view in) {
  // Magic, count and sum take 4 bytes each; anything shorter would make the subtractions below
  // wrap.
  if (in.size() < 12) return std::nullopt;
  const std::string_view magic = in.substr(0, 4);
  if (magic != kMagic && magic != kOldMagic) return std::nullopt;
  if (Reader(in.substr(in.size() - 4)).u32() != checksum(in.substr(0, in.size() - 4))) return std::nullopt;
  Reader r(in.substr(4, in.size() - 8));
  ChangeSet set;
  if (magic == kMagic) {
    std::string_view key;
    // If the length byte is missing, u8 gives 0 but marks the reader failed, so take fails too.
    if (!r.take(r.u8(), key) || !validKey(key)) return std::nullopt;
    set.key = std::string(key);
  }
  const uint32_t count = r.u32();
  // The version before this one wrote one or two records a journal.
  if (count < 1 || count > (magic == kMagic ? kMaxChangedRecords : 2)) return std::nullopt;
  for (uint32_t k = 0; k < count; ++k) {
    ChangedRecord c;
    const uint32_t n = r.u32();
    std::string_view before, after;
    if (!r.take(kRecordSize, before) || !r.take(kRecordSize, after)) return std::nullopt;
    if (n < 1 || n > static_cast<uint32_t>(std::numeric_limits<int>::max())) return std::nullopt;
    c.recordNo = static_cast<int>(n);
    std::copy(before.begin(), before.end(), c.before.begin());
    std::copy(after.begin(), after.end(), c.after.begin());
    set.records.push_back(c);
  }
  // Bytes left over between the last record and the sum also refuse the journal.
  if (r.failed() || r.at() != in.size() - 8) return std::nullopt;
  return set;
}

std::optional<LegacyIntent> parseLegacyIntent(std::string_view text, int recordNo) {
  // A file cut off while it was written (no LF at its end) was never acted on.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::istringstream in{std::string(text)};
  LegacyIntent i;
  std::string end;
  if (!(in >> i.key >> i.recordNo) || !readCountOf(in, i.winsBefore) || !readCountOf(in, i.lossesBefore) ||
      !readCountOf(in, i.winsAfter) || !readCountOf(in, i.lossesAfter) || !(in >> end) || end != "end" ||
      i.recordNo != recordNo || !validKey(i.key))
    return std::nullopt;
  return i;
}

std::optional<int> legacyIntentRecord(std::string_view name) {
  constexpr std::string_view kPrefix = "intent-", kSuffix = ".dat";
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return std::nullopt;
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // "intent-12.dat" gives 12; "intent-12x.dat" stops short of the end, and "intent-0.dat" is below
  // the first record.
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1) return std::nullopt;
  return n;
}

ChangeSet legacyChangeSet(const LegacyIntent& i, const RecordBytes& current) {
  ChangeSet set;
  set.key = i.key;
  WrestlerRecord r = decode(current);
  if (readCount(r.wins) != i.winsBefore || readCount(r.losses) != i.lossesBefore ||
      (i.winsBefore == i.winsAfter && i.lossesBefore == i.lossesAfter))
    return set;  // written already (or nothing to write): only the key is left to keep
  if (i.winsAfter != i.winsBefore) r.wins = writeCount(i.winsAfter);
  if (i.lossesAfter != i.lossesBefore) r.losses = writeCount(i.lossesAfter);
  // Taken from the counts as now stored: wins going from 5 to 6 with 2 losses gives 6 - 2 = 4.
  r.score = writeCount(readCount(r.wins) - readCount(r.losses));
  // The present bytes become "before", so settling skips the record if it has changed since it was
  // read.
  set.records.push_back({i.recordNo, current, encode(r)});
  return set;
}

}  // namespace grapplon::roster
