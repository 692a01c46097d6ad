/*
 * Derives and creates the hub's keys, and packs a member list into signed bytes and back. Both
 * directions build the signed message through signedPart, so writer and reader agree on what the
 * signature covers. The reader checks the signature before it parses a single field, and returns
 * nothing rather than part of a list. It does not compare revisions; that is left to its caller.
 */
#include "league/member_list.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "league/wire.h"

namespace grapplon::league {

namespace {

static_assert(kHubPublicKeySize == crypto_sign_PUBLICKEYBYTES, "the hub's key is an Ed25519 public key");
static_assert(kHubSeedSize == crypto_sign_SEEDBYTES, "the hub's secret is an Ed25519 seed");
// Id, tag, four address parts and state make 14 bytes; this must match the fields written and read
// per board below.
constexpr size_t kEntrySize = 2 + 3 + 4 * 2 + 1;

void ensureSodium() {
  // sodium_init gives 1 when the library is already running, so calling this at the top of each
  // public function is harmless.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// What the signature covers: the list's bytes bound to this league and season.
std::string signedPart(std::string_view listBytes, uint64_t leagueId, uint32_t season) {
  ByteWriter w;
  w.bytes("GLML");
  w.u64(leagueId);
  w.u32(season);
  w.bytes(listBytes);
  return std::move(w.str());
}

}  // namespace

HubPublicKey publicKeyOf(const HubSeed& seed) {
  ensureSodium();
  HubPublicKey pk{};
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk.data(), sk, seed.data());
  // A plain memset before the return could be optimised away, leaving the secret key on the stack.
  sodium_memzero(sk, sizeof sk);
  return pk;
}

HubSeed newHubSeed() {
  ensureSodium();
  HubSeed seed{};
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

std::string encodeMemberList(const MemberList& list, uint64_t leagueId, uint32_t season, const HubSeed& seed) {
  ensureSodium();
  ByteWriter w;
  w.u32(list.revision);
  w.u16(static_cast<uint16_t>(list.boards.size()));
  for (const ListedBoard& b : list.boards) {
    w.u16(b.id);
    w.fixed(b.tag, 3);
    for (int v : {b.zone, b.net, b.node, b.point}) w.u16(static_cast<uint16_t>(v));
    w.u8(b.removed ? 2 : 1);
  }
  // Taken while the writer holds only the list; the signature is appended to that same writer
  // afterwards and does not cover itself.
  const std::string message = signedPart(w.str(), leagueId, season);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, seed.data());
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
  sodium_memzero(sk, sizeof sk);
  w.bytes(signature);
  return std::move(w.str());
}

std::optional<MemberList> readMemberList(std::string_view bytes, uint64_t leagueId, uint32_t season,
                                         const HubPublicKey& hubKey) {
  ensureSodium();
  // Six bytes of revision and count plus the 64 of the signature: anything under 70 would make the
  // subtraction below wrap or the header reads run short.
  if (bytes.size() < 6 + crypto_sign_BYTES) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - crypto_sign_BYTES);
  const std::string_view signature = bytes.substr(body.size());
  const std::string message = signedPart(body, leagueId, season);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  hubKey.data()) != 0)
    return std::nullopt;
  ByteReader r(body);
  MemberList list;
  list.revision = r.u32();
  const uint16_t count = r.u16();
  // The count must account for the rest exactly, so 2 boards need 28 bytes, and the loop cannot
  // read past the end.
  if (r.remaining() != static_cast<size_t>(count) * kEntrySize) return std::nullopt;
  for (uint16_t i = 0; i < count; ++i) {
    ListedBoard b;
    b.id = r.u16();
    b.tag = std::string(r.bytes(3));
    b.zone = r.u16();
    b.net = r.u16();
    b.node = r.u16();
    b.point = r.u16();
    const uint8_t state = r.u8();
    // One bad entry discards the whole list, even though its signature is valid.
    if (b.id == 0 || (state != 1 && state != 2)) return std::nullopt;
    b.removed = state == 2;
    list.boards.push_back(std::move(b));
  }
  if (!r.atEnd()) return std::nullopt;
  return list;
}

}  // namespace grapplon::league
