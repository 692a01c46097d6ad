// The league's member list as the hub publishes it, signed with the hub's own key.
//
// Trust: a member's league.cfg names the hub (id, tag, address, host) and the hub's
// public key (hub-key), and holds the league key; nothing a packet says can change
// those. Every other board a member knows of comes from the list, and only a list that
// verifies against that public key counts: the league key authenticates a packet as the
// league's, but every member holds it, so it cannot tell the hub's word from a member's;
// the hub's Ed25519 signature can. Each list carries a revision, one more than the last
// the hub published; a member keeps the highest it has verified and ignores any list
// whose revision is not higher, so an old list (an old packet the hub sends a new board,
// or one replayed) never brings back a board removed since. A removed board stays on the
// list, marked removed, so that a board joining later knows to refuse its packets too.
//
// The list's bytes (in the MEMBERS record of the hub's packets, and in league/members.dat):
//   revision u32, count u16, per board: id u16, tag (3 bytes), zone, net, node, point
//   (u16 each), state u8 (1 in the league, 2 removed); then the 64-byte Ed25519 signature
//   of "GLML", the league id (u64), the season (u32) and all the bytes before it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::league {

inline constexpr size_t kHubPublicKeySize = 32;
inline constexpr size_t kHubSeedSize = 32;
using HubPublicKey = std::array<unsigned char, kHubPublicKeySize>;
using HubSeed = std::array<unsigned char, kHubSeedSize>;

struct ListedBoard {
  uint16_t id = 0;
  std::string tag;
  int zone = 0, net = 0, node = 0, point = 0;
  bool removed = false;
  bool operator==(const ListedBoard&) const = default;
};

struct MemberList {
  uint32_t revision = 0;
  std::vector<ListedBoard> boards;  // by id
  bool operator==(const MemberList&) const = default;
};

// The hub's key pair from its secret seed.
HubPublicKey publicKeyOf(const HubSeed& seed);
HubSeed newHubSeed();

std::string encodeMemberList(const MemberList& list, uint64_t leagueId, uint32_t season, const HubSeed& seed);
// The list, when `bytes` are one and its signature is the hub's; nothing otherwise.
std::optional<MemberList> readMemberList(std::string_view bytes, uint64_t leagueId, uint32_t season,
                                         const HubPublicKey& hubKey);

}  // namespace grapplon::league
