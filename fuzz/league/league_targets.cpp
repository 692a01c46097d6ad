/*
 * Runs each input through the packet reader twice, as given and with its trailer recomputed under
 * a constant key. An accepted packet is encoded and read again, and a difference aborts the
 * process; a rejected one ends its check quietly.
 */
#include "league_targets.h"

#include <sodium.h>

#include <cstdlib>
#include <string_view>

#include "league/packet.h"
#include "league/wire.h"

namespace grapplon::fuzz {
namespace {

league::LeagueKey fuzzKey() {
  league::LeagueKey k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i * 7 + 1);
  return k;
}

void checkRoundTrip(const league::ReadResult& r, const league::LeagueKey& key) {
  if (r.failure != league::ReadFailure::none) return;
  const std::string again = league::encodePacket(r.packet, key);
  const league::ReadResult back = league::readPacket(again, key);
  // Sequence and scores are compared by value, the four record lists by length.
  if (back.failure != league::ReadFailure::none || back.packet.sequence != r.packet.sequence ||
      back.packet.wrestlers.size() != r.packet.wrestlers.size() ||
      back.packet.halves.size() != r.packet.halves.size() ||
      back.packet.gone.size() != r.packet.gone.size() ||
      back.packet.resends.size() != r.packet.resends.size() || back.packet.scores != r.packet.scores)
    std::abort();
}

}  // namespace

std::string sealWithFuzzKey(std::string bytes) {
  // Without this return, the subtraction below would wrap around for short input.
  if (bytes.size() < league::kTrailerSize) return bytes;
  const size_t crcAt = bytes.size() - league::kTrailerSize;
  const uint32_t crc = league::crc32(std::string_view(bytes).substr(0, crcAt));
  // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    bytes[crcAt + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  const size_t tagAt = bytes.size() - crypto_auth_BYTES;
  const league::LeagueKey key = fuzzKey();
  // The tag covers everything before it, including the check sum just written, so it is computed
  // last.
  crypto_auth(reinterpret_cast<unsigned char*>(bytes.data()) + tagAt,
              reinterpret_cast<const unsigned char*>(bytes.data()), tagAt, key.data());
  return bytes;
}

int runLeaguePacket(const uint8_t* data, size_t size) {
  const league::LeagueKey key = fuzzKey();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  checkRoundTrip(league::readPacket(bytes, key), key);
  checkRoundTrip(league::readPacket(sealWithFuzzKey(bytes), key), key);
  return 0;
}

}  // namespace grapplon::fuzz
