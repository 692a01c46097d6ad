// A league packet: one file from one origin board, read by every other board.
//
//   header   "GLPK", format version u8, league id u64, season u32, origin u16,
//            destination u16 (0 = every board), sequence u64 (1, 2, 3 ... per origin),
//            created u64 (UTC seconds, for the log only), body length u32, record count u32
//   body     records: type u8, length u16, data
//   trailer  CRC-32 of header and body (u32), then the 32-byte authentication tag
//            (libsodium crypto_auth, HMAC-SHA-512-256 with the league key) of all before it
//
// All numbers are little-endian. The header and trailer keep this layout in every format
// version; a newer version may only add record types or change what records mean, so a
// reader can always check a newer packet's integrity and tag before it sets it aside.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "roster/wrestler_record.h"

namespace grapplon::league {

inline constexpr uint8_t kFormatVersion = 1;
inline constexpr size_t kKeySize = 32;
inline constexpr size_t kHeaderSize = 4 + 1 + 8 + 4 + 2 + 2 + 8 + 8 + 4 + 4;
inline constexpr size_t kTrailerSize = 4 + 32;
using LeagueKey = std::array<unsigned char, kKeySize>;

// The longest file a packet can be. Export never makes a longer one: it puts at most
// kMaxWrestlersPerPacket wrestler records in a packet (195 bytes each: 12.5 MB) and the
// rest in the next, and the hub's scoreboard at most kMaxScoreRows rows (69 bytes each
// with the record headers: 6.9 MB), at most kMaxHalvesPerPacket match halves (24 bytes
// each: 4.8 MB) and as many deletions as wrestlers (15 bytes each: 1 MB). 32 MiB is more
// than all of that at once, and far below a memory limit: an import reads a file whole
// only when its length is within it, and refuses a longer file unread.
inline constexpr long long kMaxPacketSize = 32LL << 20;
inline constexpr size_t kMaxWrestlersPerPacket = 64000;
inline constexpr size_t kMaxScoreRows = 100000;
inline constexpr size_t kMaxHalvesPerPacket = 200000;

enum class HalfOutcome : uint8_t { win = 1, loss = 2, even = 3 };

// A home wrestler as its home board holds it: the whole player.dat record.
struct WrestlerUpdate {
  uint64_t id = 0;
  uint32_t revision = 0;
  roster::RecordBytes image{};
};
// The home deleted a wrestler.
struct WrestlerGone {
  uint64_t id = 0;
  uint32_t revision = 0;
};
// One side of a match played on the origin board against a wrestler of `homeBoard`: the
// home applies it to that wrestler's counts, once.
struct MatchHalf {
  uint16_t matchBoard = 0;   // the board the match was played on
  uint64_t matchNumber = 0;  // unique on that board
  uint16_t homeBoard = 0;
  uint64_t wrestlerId = 0;
  HalfOutcome outcome = HalfOutcome::even;
};
// A request to `to` for packets `first`..`last` of `origin`, which the sender lacks;
// origin 0 asks for every packet of every other board (a board joining the league).
struct ResendRequest {
  uint16_t to = 0;
  uint16_t origin = 0;
  uint64_t first = 0, last = 0;
};
// One row of the league scoreboard, as the hub ranks it.
struct ScoreRow {
  uint16_t board = 0;
  uint64_t wrestlerId = 0;
  std::string wrestlerName;  // 50 bytes, as in the record
  int16_t wins = 0, losses = 0, score = 0;
  bool operator==(const ScoreRow&) const = default;
};

class ByteWriter;
class ByteReader;
// One scoreboard row as packets and scores.dat hold it: board, id, name (50 bytes),
// wins, losses, score.
void writeScoreRow(ByteWriter& out, const ScoreRow& row);
ScoreRow readScoreRow(ByteReader& in);

struct Packet {
  uint8_t version = kFormatVersion;
  uint64_t leagueId = 0;
  uint32_t season = 0;
  uint16_t origin = 0;
  uint16_t destination = 0;
  uint64_t sequence = 0;
  uint64_t created = 0;
  std::vector<WrestlerUpdate> wrestlers;
  std::vector<WrestlerGone> gone;
  std::vector<MatchHalf> halves;
  std::vector<ResendRequest> resends;
  // The hub's league scoreboard; present only when the packet carries one.
  std::optional<std::vector<ScoreRow>> scores;
  // The hub's signed member list (member_list.h), as its bytes; only in the hub's packets.
  std::optional<std::string> memberList;
};

// The league id: the first 8 bytes of the BLAKE2b hash of the league's name.
uint64_t leagueIdOf(std::string_view leagueName);

std::string encodePacket(const Packet& packet, const LeagueKey& key);

// Why a packet's bytes cannot be read. `future` packets are whole and authentic, only
// newer than this reader.
enum class ReadFailure { none, corrupt, forged, future };

struct ReadResult {
  ReadFailure failure = ReadFailure::none;
  std::string detail;  // for the log line
  Packet packet;       // the header is filled in for `future` too
};

// Checks, in this order, the lengths and CRC (corrupt), the tag (forged) and the version
// (future), then parses the body; a body whose records do not parse is corrupt. Never
// throws on any input.
ReadResult readPacket(std::string_view bytes, const LeagueKey& key);

// The whole length of the packet whose first kHeaderSize bytes are `header`, as its
// header gives it; nothing when they are not a packet's header.
std::optional<uint64_t> packetLengthInHeader(std::string_view header);

// The name a packet travels under: gl<origin, 4 hex><low 32 bits of sequence, 8 hex>.gpk
std::string packetFileName(uint16_t origin, uint64_t sequence);

}  // namespace grapplon::league
