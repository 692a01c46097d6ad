// What this board hands its links: a packet given its sequence number, kept in
// league/sent/ and queued for the links, the hub's member list when it changed, and the
// queue handed to binkd through its outbound. Import (the hub's forwarding and resends)
// and export both send this way.
#pragma once

#include <cstdint>
#include <optional>

#include "league/config.h"
#include "league/member_list.h"
#include "league/packet.h"
#include "league/store.h"

namespace grapplon::league {

// `p` gets this board's next sequence number, is kept in league/sent/ and is queued for
// the links (at the hub, every member; elsewhere, the hub), with a line in the log.
void issuePacket(const LeagueConfig& config, const LeagueFiles& files, LeagueState& state, Packet& p,
                 uint64_t now);

// At the hub: the member list as it is to be published, when it differs from the one
// last published (league/members.dat); nothing elsewhere.
std::optional<MemberList> changedMemberList(const LeagueConfig& config, const LeagueFiles& files);

// Hands the queued files to binkd; what a busy link cannot take stays queued. Returns
// how many wait.
int flushQueue(const LeagueConfig& config, const LeagueFiles& files, LeagueState& state, uint64_t now);

}  // namespace grapplon::league
