// The packet codec: what goes in comes out, and every kind of damage is told apart.
#include "league/packet.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "league/wire.h"

namespace grapplon::league {
namespace {

// Keys of two different seeds differ in every byte: seed 1 gives 1, 4, 7 and seed 2 gives 2, 5, 8.
LeagueKey testKey(unsigned char seed) {
  LeagueKey k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(seed + i * 3);
  return k;
}

// At least one entry of each kind the round trip checks, with values that differ from one another
// so that swapped fields show.
Packet fullPacket() {
  Packet p;
  p.leagueId = leagueIdOf("Test League");
  p.season = 3;
  p.origin = 7;
  // Needs more than 32 bits: a codec that cut it short would bring back 2.
  p.sequence = 0x1'0000'0002ull;
  p.created = 1'800'000'000;
  WrestlerUpdate w;
  w.id = 0xDEADBEEFCAFEull;
  w.revision = 4;
  for (size_t i = 0; i < w.image.size(); ++i) w.image[i] = static_cast<unsigned char>(i);
  p.wrestlers.push_back(w);
  p.gone.push_back({42, 9});
  p.halves.push_back({7, 12345, 2, 99, HalfOutcome::loss});
  p.resends.push_back({1, 3, 5, 8});
  // The names run through the alphabet and the numbers count up, so a row lost, doubled or out of
  // order where one record ends and the next begins breaks the comparison. The highest score, 2499
  // + 3, still fits in int16_t.
  std::vector<ScoreRow> rows;
  for (int i = 0; i < 2500; ++i)  // three records' worth of rows
    rows.push_back(ScoreRow{static_cast<uint16_t>(i % 3 + 1), static_cast<uint64_t>(i),
                            std::string(50, static_cast<char>('A' + i % 26)), static_cast<int16_t>(i), -3,
                            static_cast<int16_t>(i + 3)});
  p.scores = rows;
  return p;
}

TEST(LeaguePacket, EveryRecordComesBackAsItWasWritten) {
  const Packet p = fullPacket();
  const std::string bytes = encodePacket(p, testKey(1));
  EXPECT_EQ(bytes.substr(0, 4), "GLPK");
  const ReadResult r = readPacket(bytes, testKey(1));
  ASSERT_EQ(r.failure, ReadFailure::none) << r.detail;
  EXPECT_EQ(r.packet.leagueId, p.leagueId);
  EXPECT_EQ(r.packet.season, 3u);
  EXPECT_EQ(r.packet.origin, 7);
  EXPECT_EQ(r.packet.sequence, p.sequence);
  // The size checks are ASSERTs because the lines after them index the list; an EXPECT would go on
  // and read past an empty one.
  ASSERT_EQ(r.packet.wrestlers.size(), 1u);
  EXPECT_EQ(r.packet.wrestlers[0].id, p.wrestlers[0].id);
  EXPECT_EQ(r.packet.wrestlers[0].revision, 4u);
  EXPECT_EQ(r.packet.wrestlers[0].image, p.wrestlers[0].image);
  ASSERT_EQ(r.packet.gone.size(), 1u);
  EXPECT_EQ(r.packet.gone[0].id, 42u);
  ASSERT_EQ(r.packet.halves.size(), 1u);
  EXPECT_EQ(r.packet.halves[0].matchNumber, 12345u);
  EXPECT_EQ(r.packet.halves[0].outcome, HalfOutcome::loss);
  ASSERT_EQ(r.packet.resends.size(), 1u);
  EXPECT_EQ(r.packet.resends[0].last, 8u);
  ASSERT_TRUE(r.packet.scores);
  EXPECT_EQ(*r.packet.scores, *p.scores);
  // The name holds the origin and only the low 32 bits of the sequence, so 0x1'0000'0002 shows as
  // 00000002.
  EXPECT_EQ(packetFileName(7, p.sequence), "gl000700000002.gpk");
}

// Rewrites the CRC after a change, so that only the tag can tell.
std::string withFreshCrc(std::string bytes) {
  // The check sum opens the trailer and covers everything before it. It is stored low byte first,
  // so 0x12345678 becomes 78 56 34 12. The tag behind it is left as it was.
  const size_t crcAt = bytes.size() - kTrailerSize;
  const uint32_t crc = crc32(std::string_view(bytes).substr(0, crcAt));
  for (int i = 0; i < 4; ++i) bytes[crcAt + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return bytes;
}

// Corrupt means the bytes do not hold together, forged that the check sum is right but the tag
// does not fit the key. The same flipped bit gives the first as it stands and the second once
// `withFreshCrc` has been over it.
TEST(LeaguePacket, DamageIsToldApartFromForgery) {
  const std::string good = encodePacket(fullPacket(), testKey(1));
  struct Case {
    const char* what;
    std::string bytes;
    LeagueKey key;
    ReadFailure want;
  };
  std::string flipped = good;
  // Falls inside the first wrestler record, beyond its 3-byte head and 8-byte id, so the record's
  // size and id stay valid.
  flipped[kHeaderSize + 20] ^= 0x01;
  std::string longer = good;
  longer.push_back('x');
  Packet future = fullPacket();
  // Sealed properly with the right key, so the version alone is what the reader can object to. The
  // sequence 0 packet below is sealed properly too, yet counts as corrupt.
  future.version = kFormatVersion + 1;
  Packet zeroSeq = fullPacket();
  zeroSeq.sequence = 0;
  const std::vector<Case> cases = {
      {"empty", "", testKey(1), ReadFailure::corrupt},
      {"truncated by one byte", good.substr(0, good.size() - 1), testKey(1), ReadFailure::corrupt},
      {"cut to its header", good.substr(0, kHeaderSize), testKey(1), ReadFailure::corrupt},
      {"a byte more", longer, testKey(1), ReadFailure::corrupt},
      {"a bit flipped in transit", flipped, testKey(1), ReadFailure::corrupt},
      {"changed with the check sum made good", withFreshCrc(flipped), testKey(1), ReadFailure::forged},
      {"sealed with another key", good, testKey(2), ReadFailure::forged},
      {"a newer format version", encodePacket(future, testKey(1)), testKey(1), ReadFailure::future},
      {"sequence 0", encodePacket(zeroSeq, testKey(1)), testKey(1), ReadFailure::corrupt},
      {"not a packet", std::string(200, 'x'), testKey(1), ReadFailure::corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = readPacket(c.bytes, c.key);
    EXPECT_EQ(r.failure, c.want) << r.detail;
    // A failure must also say why.
    EXPECT_FALSE(r.detail.empty());
  }
}

// Seals changed bytes again with the key, as a member holding the key could.
std::string resealed(std::string bytes, const LeagueKey& key) {
  // The check sum has to come first: the tag covers all bytes before it, the check sum among them,
  // and would no longer fit if that changed afterwards.
  bytes = withFreshCrc(bytes);
  const size_t tagAt = bytes.size() - crypto_auth_BYTES;
  crypto_auth(reinterpret_cast<unsigned char*>(bytes.data()) + tagAt,
              reinterpret_cast<const unsigned char*>(bytes.data()), tagAt, key.data());
  return bytes;
}

TEST(LeaguePacket, AnAuthenticBodyThatDoesNotParseIsCorrupt) {
  Packet p = fullPacket();
  // Leaves four records, one each for the wrestler, the gone entry, the half and the resend.
  p.scores.reset();
  const std::string good = encodePacket(p, testKey(1));
  // Resealing unchanged bytes must give a readable packet; otherwise every case below could be
  // failing on a bad seal instead of on its changed byte.
  ASSERT_EQ(readPacket(resealed(good, testKey(1)), testKey(1)).failure, ReadFailure::none);
  struct Case {
    const char* what;
    size_t at;
    unsigned char value;
    size_t count = 1;  // bytes set to the value
  };
  // That is 195 + 15 = 210 bytes into the body. Each record has a 3-byte head, so the half's
  // fields start at halfRecord + 3: the board in bytes 0 and 1, the match number in 2 to 9 low
  // byte first, the outcome in byte 20. Setting byte 9 to 0x80 therefore sets the number's top
  // bit. A change to the layout or to the order of records moves these offsets.
  const size_t halfRecord = kHeaderSize + (3 + 192) + (3 + 12);  // after the wrestler and the gone record
  for (const Case& c : std::vector<Case>{{"a record longer than the body", kHeaderSize + 1, 0xFF},
                                         {"a wrestler record of the wrong size", kHeaderSize + 1, 10},
                                         {"an outcome that is none of the three", halfRecord + 3 + 20, 9},
                                         {"more records counted than there are", kHeaderSize - 4, 9},
                                         {"wrestler id 0", kHeaderSize + 3, 0, 8},
                                         {"a half's board 0", halfRecord + 3, 0, 2},
                                         {"a half's match number past 2^63", halfRecord + 3 + 9, 0x80}}) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    // Puts in as many bytes as it takes out, so the length stays the same and `resealed` finds the
    // trailer where it was.
    bytes.replace(c.at, c.count, c.count, static_cast<char>(c.value));
    const ReadResult r = readPacket(resealed(bytes, testKey(1)), testKey(1));
    EXPECT_EQ(r.failure, ReadFailure::corrupt) << r.detail;
  }
}

}  // namespace
}  // namespace grapplon::league
