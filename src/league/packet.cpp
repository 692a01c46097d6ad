/*
 * Turns a Packet into the bytes that travel between boards, and back again. On the way out,
 * encodePacket lays each item down as a typed, length-prefixed record, then sets the header before
 * that body and the CRC and authentication tag after it. On the way in, readPacket walks the same
 * layout and hands the body to parseBody once the lengths, CRC, tag, version and sequence number
 * have passed. ByteWriter and ByteReader carry the fields, so a put and its get must name the same
 * fields in the same order.
 */
#include "league/packet.h"

#include <sodium.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "league/wire.h"

namespace grapplon::league {
namespace {

// These numbers go on the wire as the type byte, so an existing one must keep its value. A new
// type needs a new number; a reader without a case for it passes the record over.
enum RecordType : uint8_t {
  kWrestler = 1,
  kGone = 2,
  kHalf = 3,
  kResend = 4,
  kScores = 5,
  kMembers = 6,
};

// Sizes of a record's data, without the type byte and the two length bytes before it: a match half
// is 21 bytes here and 24 in the body. They must stay the sum of what the matching put writes,
// since take refuses another length.
constexpr size_t kWrestlerSize = 8 + 4 + roster::kRecordSize;
constexpr size_t kGoneSize = 8 + 4;
constexpr size_t kHalfSize = 2 + 8 + 2 + 8 + 1;
constexpr size_t kResendSize = 2 + 2 + 8 + 8;
constexpr size_t kScoreRowSize = 2 + 8 + 50 + 2 + 2 + 2;
constexpr size_t kNameWidth = 50;
static_assert(kKeySize == crypto_auth_KEYBYTES, "the league key is a crypto_auth key");
static_assert(kTrailerSize == 4 + crypto_auth_BYTES, "the trailer ends with a crypto_auth tag");

// sodium_init returns 1 when the library has already been started, so this may be called before
// each piece of work; a negative result alone is a failure.
void ensureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// Adds one record to the body and counts it; the count ends up in the header, where parseBody
// takes it as the number of records to read. The length field has 16 bits, so longer data throws
// before anything is written: a length cut short would make a reader take the rest of the data for
// further records.
void record(ByteWriter& body, uint32_t& count, uint8_t type, const std::string& data) {
  if (data.size() > 0xFFFF) throw std::length_error("league record too long");
  body.u8(type);
  body.u16(static_cast<uint16_t>(data.size()));
  body.bytes(data);
  ++count;
}

std::string tagOf(std::string_view data, const LeagueKey& key) {
  std::string tag(crypto_auth_BYTES, '\0');
  crypto_auth(reinterpret_cast<unsigned char*>(tag.data()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), key.data());
  return tag;
}

// Each record type's codec, written once and read once: put writes its data, get reads
// it back (the length is checked before), failing with a detail for the log.
void put(ByteWriter& d, const WrestlerUpdate& w) {
  d.u64(w.id);
  d.u32(w.revision);
  d.bytes(std::string_view(reinterpret_cast<const char*>(w.image.data()), w.image.size()));
}
// Runs on data whose length take has already matched. On failure the comma expression sets the
// detail first and then returns nullopt, as in the other get functions.
std::optional<WrestlerUpdate> getWrestler(ByteReader& d, std::string& detail) {
  WrestlerUpdate w;
  w.id = d.u64();
  w.revision = d.u32();
  const std::string_view image = d.bytes(roster::kRecordSize);
  std::copy(image.begin(), image.end(), w.image.begin());
  if (w.id == 0) return detail = "wrestler id 0", std::nullopt;
  return w;
}

void put(ByteWriter& d, const WrestlerGone& g) {
  d.u64(g.id);
  d.u32(g.revision);
}
std::optional<WrestlerGone> getGone(ByteReader& d, std::string& detail) {
  WrestlerGone g;
  g.id = d.u64();
  g.revision = d.u32();
  if (g.id == 0) return detail = "wrestler id 0", std::nullopt;
  return g;
}

void put(ByteWriter& d, const MatchHalf& h) {
  d.u16(h.matchBoard);
  d.u64(h.matchNumber);
  d.u16(h.homeBoard);
  d.u64(h.wrestlerId);
  d.u8(static_cast<uint8_t>(h.outcome));
}
std::optional<MatchHalf> getHalf(ByteReader& d, std::string& detail) {
  MatchHalf h;
  h.matchBoard = d.u16();
  h.matchNumber = d.u64();
  h.homeBoard = d.u16();
  h.wrestlerId = d.u64();
  const uint8_t o = d.u8();
  // Boards are 1-65535, wrestler ids never 0, match numbers below 2^63.
  if (h.matchBoard == 0 || h.homeBoard == 0 || h.wrestlerId == 0 || h.matchNumber == 0 || h.matchNumber >> 63)
    return detail = "match half with an id outside its field", std::nullopt;
  // Checked before the cast, so that a HalfOutcome read from a packet holds one of its three named
  // values; 0 or 4 fails here.
  if (o < 1 || o > 3) return detail = "match half with outcome " + std::to_string(o), std::nullopt;
  h.outcome = static_cast<HalfOutcome>(o);
  return h;
}

void put(ByteWriter& d, const ResendRequest& q) {
  d.u16(q.to);
  d.u16(q.origin);
  d.u64(q.first);
  d.u64(q.last);
}
std::optional<ResendRequest> getResend(ByteReader& d, std::string& detail) {
  ResendRequest q;
  q.to = d.u16();
  q.origin = d.u16();
  q.first = d.u64();
  q.last = d.u64();
  // Both ends belong to the range: first 5 and last 5 asks for one packet, while first 5 and last
  // 4 asks for none and is refused. Sequence numbers start at 1, so first 0 is refused too.
  if (q.first == 0 || q.last < q.first) return detail = "resend of an empty range", std::nullopt;
  return q;
}

// Reads one record of a fixed size into `out` with its codec.
template <typename T, typename Get>
bool take(std::string_view data, size_t size, uint32_t index, uint8_t type, Get get, std::vector<T>& out,
          std::string& detail) {
  // With the size settled here, the codecs need no checks of their own for short data. The index
  // counts from 0, the log line from 1.
  if (data.size() != size) {
    detail = "record " + std::to_string(index + 1) + " of type " + std::to_string(type) + " has " +
             std::to_string(data.size()) + " bytes";
    return false;
  }
  ByteReader d(data);
  const std::optional<T> value = get(d, detail);
  if (!value) return false;
  out.push_back(*value);
  return true;
}

// One bad record fails the whole body, and what was read before it stays in `p`, so `p` counts
// only when the result is true. No room is reserved from `count`: a count larger than the body can
// hold ends at the first record that is not there.
bool parseBody(std::string_view body, uint32_t count, Packet& p, std::string& detail) {
  ByteReader r(body);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t type = r.u8();
    const uint16_t length = r.u16();
    const std::string_view data = r.bytes(length);
    // One test covers the three reads above; type and data must not be used before it.
    if (r.failed()) {
      detail = "record " + std::to_string(i + 1) + " runs past the body";
      return false;
    }
    bool ok = true;
    switch (type) {
      case kWrestler: ok = take(data, kWrestlerSize, i, type, getWrestler, p.wrestlers, detail); break;
      case kGone: ok = take(data, kGoneSize, i, type, getGone, p.gone, detail); break;
      case kHalf: ok = take(data, kHalfSize, i, type, getHalf, p.halves, detail); break;
      case kResend: ok = take(data, kResendSize, i, type, getResend, p.resends, detail); break;
      case kScores: {
        // A long scoreboard comes in several records of whole rows, in order.
        if (length % kScoreRowSize != 0) {
          detail = "scoreboard record of " + std::to_string(length) + " bytes";
          return false;
        }
        // The list exists from the first scoreboard record on, even one without rows, so an empty
        // scoreboard is told apart from a packet that carries none.
        if (!p.scores) p.scores.emplace();
        ByteReader d(data);
        while (!d.atEnd()) p.scores->push_back(readScoreRow(d));
        break;
      }
      case kMembers:
        // Checked against the hub's key where it is applied, not here.
        p.memberList = std::string(data);
        break;
      default:
        // A record type of a later revision of this format version: passed over.
        break;
    }
    if (!ok) return false;
  }
  if (!r.atEnd()) {
    detail = "bytes after the last record";
    return false;
  }
  return true;
}

// Each record of `items`, of type `type`, with its codec.
template <typename T>
void putAll(ByteWriter& body, uint32_t& count, uint8_t type, const std::vector<T>& items) {
  // Each item gets a writer of its own because its length goes into the body before its data.
  for (const T& item : items) {
    ByteWriter d;
    put(d, item);
    record(body, count, type, d.str());
  }
}

}  // namespace

void writeScoreRow(ByteWriter& out, const ScoreRow& s) {
  out.u16(s.board);
  out.u64(s.wrestlerId);
  out.fixed(s.wrestlerName, kNameWidth);
  // The counts are signed but travel as their 16-bit pattern: a score of -1 goes out as 65535, and
  // readScoreRow casts it back to -1.
  out.u16(static_cast<uint16_t>(s.wins));
  out.u16(static_cast<uint16_t>(s.losses));
  out.u16(static_cast<uint16_t>(s.score));
}

ScoreRow readScoreRow(ByteReader& in) {
  ScoreRow s;
  s.board = in.u16();
  s.wrestlerId = in.u64();
  s.wrestlerName = std::string(in.bytes(kNameWidth));
  s.wins = static_cast<int16_t>(in.u16());
  s.losses = static_cast<int16_t>(in.u16());
  s.score = static_cast<int16_t>(in.u16());
  return s;
}

// The name is hashed byte for byte, so boards that spell it differently, even in case alone, get
// different ids.
uint64_t leagueIdOf(std::string_view leagueName) {
  ensureSodium();
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(leagueName.data()),
                     leagueName.size(), nullptr, 0);
  // Hash byte 0 becomes the lowest byte of the id, whatever the machine's byte order: a hash that
  // begins 01 02 and then has six zero bytes gives 0x0201.
  uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | hash[i];
  return id;
}

// The order follows from what each part covers: the body is built first because the header holds
// its size and record count, the CRC covers header and body, and the tag covers the CRC as well.
// Throws std::length_error, through record, for a member list over 65535 bytes.
std::string encodePacket(const Packet& p, const LeagueKey& key) {
  ensureSodium();
  ByteWriter body;
  uint32_t count = 0;
  putAll(body, count, kWrestler, p.wrestlers);
  putAll(body, count, kGone, p.gone);
  putAll(body, count, kHalf, p.halves);
  putAll(body, count, kResend, p.resends);
  if (p.scores) {
    // A record holds at most 65535 bytes: a long scoreboard goes in several records of
    // whole rows, read back as one.
    constexpr size_t kRowsPerRecord = 0xFFFF / kScoreRowSize;
    const auto& rows = *p.scores;
    size_t i = 0;
    // kRowsPerRecord is 65535 / 66 = 992, so 2000 rows go out as records of 992, 992 and 16. The
    // loop tests at its end so that an empty scoreboard still writes one empty record, by which
    // the reader sees that it is there.
    do {
      ByteWriter d;
      for (size_t n = 0; n < kRowsPerRecord && i < rows.size(); ++n, ++i) writeScoreRow(d, rows[i]);
      record(body, count, kScores, d.str());
    } while (i < rows.size());
  }
  if (p.memberList) record(body, count, kMembers, *p.memberList);
  ByteWriter out;
  out.bytes("GLPK");
  out.u8(p.version);
  out.u64(p.leagueId);
  out.u32(p.season);
  out.u16(p.origin);
  out.u16(p.destination);
  out.u64(p.sequence);
  out.u64(p.created);
  out.u32(static_cast<uint32_t>(body.size()));
  out.u32(count);
  out.bytes(body.str());
  out.u32(crc32(out.str()));
  const std::string tag = tagOf(out.str(), key);
  out.bytes(tag);
  return std::move(out.str());
}

ReadResult readPacket(std::string_view bytes, const LeagueKey& key) {
  ensureSodium();
  ReadResult result;
  auto fail = [&](ReadFailure f, std::string detail) {
    result.failure = f;
    result.detail = std::move(detail);
    return result;
  };
  if (bytes.size() < kHeaderSize + kTrailerSize)
    return fail(ReadFailure::corrupt, "only " + std::to_string(bytes.size()) + " bytes");
  ByteReader h(bytes);
  if (h.bytes(4) != "GLPK") return fail(ReadFailure::corrupt, "not a league packet");
  Packet& p = result.packet;
  p.version = h.u8();
  p.leagueId = h.u64();
  p.season = h.u32();
  p.origin = h.u16();
  p.destination = h.u16();
  p.sequence = h.u64();
  p.created = h.u64();
  const uint32_t bodyLength = h.u32();
  const uint32_t count = h.u32();
  // With a header of 45 bytes and a trailer of 36, a body of 15 makes a file of 96. The sum is 64
  // bits wide, so a body length near 2^32 cannot wrap round to a matching size. The cuts below
  // rest on this equality.
  if (bytes.size() != kHeaderSize + static_cast<uint64_t>(bodyLength) + kTrailerSize)
    return fail(ReadFailure::corrupt,
                "length " + std::to_string(bytes.size()) + " does not match its header");
  // In a 96-byte packet, covered is the first 60 bytes, the CRC fills bytes 60 to 63, signedPart
  // is the first 64 and the tag is the last 32.
  const std::string_view signedPart = bytes.substr(0, bytes.size() - crypto_auth_BYTES);
  const std::string_view covered = bytes.substr(0, kHeaderSize + bodyLength);
  ByteReader t(bytes.substr(covered.size()));
  if (t.u32() != crc32(covered)) return fail(ReadFailure::corrupt, "checksum does not match");
  const std::string_view tag = bytes.substr(signedPart.size());
  if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(tag.data()),
                         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                         key.data()) != 0)
    return fail(ReadFailure::forged, "authentication tag does not match the league key");
  // Comes after the tag, so a file is called newer only when it was sealed with the league key.
  // Its body is left unparsed, since its records may mean something else in that version.
  if (p.version > kFormatVersion)
    return fail(ReadFailure::future, "format version " + std::to_string(p.version));
  if (p.version == 0) return fail(ReadFailure::corrupt, "format version 0");
  if (p.sequence == 0) return fail(ReadFailure::corrupt, "sequence number 0");
  if (!parseBody(bytes.substr(kHeaderSize, bodyLength), count, p, result.detail))
    return fail(ReadFailure::corrupt, result.detail);
  return result;
}

// Neither CRC nor tag has been checked at this point, so the result is what the bytes claim and no
// more. The body length stands at offset 37, just before the record count; a 15 there gives 45 +
// 15 + 36 = 96.
std::optional<uint64_t> packetLengthInHeader(std::string_view header) {
  if (header.size() < kHeaderSize || header.substr(0, 4) != "GLPK") return std::nullopt;
  ByteReader r(header.substr(kHeaderSize - 8, 4));
  return kHeaderSize + uint64_t{r.u32()} + kTrailerSize;
}

// Origin 1 with sequence 26 gives gl00010000001a.gpk. The mask keeps the number to eight digits,
// so the full sequence has to be taken from the packet's header.
std::string packetFileName(uint16_t origin, uint64_t sequence) {
  char name[32];
  std::snprintf(name, sizeof name, "gl%04x%08x.gpk", origin, static_cast<unsigned>(sequence & 0xFFFFFFFFu));
  return name;
}

}  // namespace grapplon::league
