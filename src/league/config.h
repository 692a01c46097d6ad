// league.cfg, beside door.cfg in the game directory: which league this board plays in,
// who it is, who the hub is, and where the mailer (binkd) keeps its outbound and the
// per-link inbound directories. The hub lists every member; a member lists none: it
// takes the other boards from the member list the hub signs (member_list.h), verified
// with the hub's public key named here, so that a board joins or leaves by one change at
// the hub. (A member's own `member` lines are used only until a list has come.)
//
//   league = Grapplon Winter League
//   season = 1
//   board = 2 BBB 21:1/102                      this board: id (1-65535), tag, FTN address
//   hub = 1 AAA 21:1/101 /var/spool/binkd/in/hub   the hub, and (on a member) its link's inbound
//   member = 3 CCC 21:1/103 [inbound]           every other member; at the hub with its inbound
//   outbound = /var/spool/binkd/outbound        binkd's BinkleyTerm-style outbound
//   insecure-inbound = /var/spool/ftn/inb/insecure  binkd's inbound-nonsecure: what callers
//                                               without a session password left (refused)
//   host = hub.example.org:24554                at the hub: where members' binkd calls it
//   hub-key = 64 hex digits                     the hub's public key, for its member lists
//   hub-sign-file = hub-sign.key                at the hub: its secret signing key (0600)
//   key-file = league.key                       64 hex digits, readable by its owner alone
//   hold-hours = 24                             how long a gap waits before a resend is asked
//   send = normal                               normal, hold or crash (default: hold at the
//                                               hub, whose members poll it; normal elsewhere)
//
// The key is read from its own file, which must not be readable or writable by group or
// others; it is never written to a log or shown.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "league/member_list.h"
#include "league/packet.h"
#include "platform/system_calls.h"

namespace grapplon::league {

inline constexpr const char* kConfigFileName = "league.cfg";
// In league/: the hub's member list as last published (at the hub) or last accepted.
inline constexpr const char* kMemberListFileName = "members.dat";

// How binkd is to send what this board queues: normal (.flo, sent when binkd calls the
// link), hold (.hlo, waits until the link polls) or crash (.clo, call at once).
enum class Flavour { normal, hold, crash };

struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  std::string text() const;
};
std::optional<FtnAddress> parseAddress(std::string_view text);

struct Board {
  uint16_t id = 0;
  std::string tag;  // three characters, shown after a remote wrestler's name
  FtnAddress address;
  std::filesystem::path inbound;  // the inbound of this board's link ("" when none)
};

struct LeagueConfig {
  std::string leagueName;
  uint64_t leagueId = 0;
  uint32_t season = 1;
  Board self;
  Board hub;
  std::vector<Board> members;  // every board but this one and the hub
  std::optional<HubPublicKey> hubKey;
  std::optional<HubSeed> hubSeed;   // at the hub, read with the key
  uint32_t membersRevision = 0;     // of the signed list the members came from (0: none)
  std::vector<ListedBoard> removed;  // boards the hub's list names as removed
  std::filesystem::path outbound;
  std::filesystem::path insecureInbound;  // "" when not named
  std::string host;                       // at the hub, for the members' node lines
  LeagueKey key{};
  double holdHours = 24;
  Flavour flavour = Flavour::normal;

  bool isHub() const { return self.id == hub.id; }
  // Every board of the league, this one included (the hub once).
  std::vector<const Board*> boards() const;
  const Board* board(uint16_t id) const;
  bool wasRemoved(uint16_t id) const;
  // The list the hub publishes now: this board and every member in the league, and every
  // board of `previous` not among them as removed; the revision is previous's, or one
  // more when anything changed.
  MemberList memberList(const std::optional<MemberList>& previous) const;
};

// Reads league.cfg; every relative path in it is taken from the game directory, made
// absolute (so a relative game directory works from anywhere). Throws
// std::runtime_error with a message naming the line, the setting or the key file's
// mode; the message never holds the key.
// With `withKey` false the key file is not read (the game's nodes, which only read the
// league's files, never need it).
LeagueConfig loadConfig(const std::filesystem::path& gameDir, bool withKey = true,
                        platform::SystemCalls& calls = platform::realSystemCalls());

}  // namespace grapplon::league
