// The hub's word on who is in the league: only a list the hub's own key signed counts,
// and only one newer than the list a member has, so neither another member nor an old
// list can add a board or bring back one the hub removed.
#include "league/member_list.h"

#include <gtest/gtest.h>

#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/status.h"
#include "league/wire.h"
#include "league_fixture.h"
#include "platform/files.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using league::ListedBoard;
using league::MemberList;


league::HubSeed seedOf(unsigned char n) {
  league::HubSeed s{};
  s.fill(n);
  return s;
}

MemberList listOf(uint32_t revision, std::vector<ListedBoard> boards) { return {revision, std::move(boards)}; }

const ListedBoard kA{1, "AAA", 21, 1, 101, 0, false}, kB{2, "BBB", 21, 1, 102, 0, false},
    kC{3, "CCC", 21, 1, 103, 0, false}, kD{4, "DDD", 21, 1, 104, 0, false};
ListedBoard removed(ListedBoard b) {
  b.removed = true;
  return b;
}

TEST(MemberList, OnlyTheHubsKeyForThisLeagueAndSeasonMakesAList) {
  const MemberList list = listOf(7, {kA, kB, removed(kD)});
  const std::string bytes = league::encodeMemberList(list, 42, 1, seedOf(1));
  const league::HubPublicKey hub = league::publicKeyOf(seedOf(1));
  EXPECT_EQ(league::readMemberList(bytes, 42, 1, hub), list);
  EXPECT_FALSE(league::readMemberList(bytes, 42, 1, league::publicKeyOf(seedOf(2)))) << "another key";
  EXPECT_FALSE(league::readMemberList(bytes, 43, 1, hub)) << "another league";
  EXPECT_FALSE(league::readMemberList(bytes, 42, 2, hub)) << "another season";
  std::string changed = bytes;
  changed[10] ^= 1;
  EXPECT_FALSE(league::readMemberList(changed, 42, 1, hub)) << "a board's bytes changed";
  EXPECT_FALSE(league::readMemberList(bytes.substr(0, 20), 42, 1, hub));
}

// B, a member whose league.cfg names the hub's key, gets packets of the hub's link.
struct MemberLists : ::testing::Test {
  LeagueFixture f;
  const league::HubSeed hubSeed = seedOf(1);
  uint64_t sequence = 0;
  void SetUp() override {
    const league::HubPublicKey pub = league::publicKeyOf(hubSeed);
    f.appendConfig('B', "hub-key = " + league::toHex({reinterpret_cast<const char*>(pub.data()), pub.size()}) + "\n");
  }
  // A packet of the hub carrying `list` signed with `seed`, delivered to B and imported.
  void deliver(const MemberList& list, const league::HubSeed& seed) {
    const league::LeagueConfig b = f.config('B');
    league::Packet p;
    p.leagueId = b.leagueId;
    p.season = b.season;
    p.origin = 1;
    p.sequence = ++sequence;
    p.memberList = league::encodeMemberList(list, b.leagueId, b.season, seed);
    platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / league::packetFileName(1, sequence),
                                    league::encodePacket(p, b.key));
    ASSERT_EQ(f.import('B').applied, 1) << f.logOf('B');
  }
  std::vector<uint16_t> boardsOnB() const {
    std::vector<uint16_t> ids;
    const league::LeagueConfig c = f.config('B');
    for (const league::Board* b : c.boards()) ids.push_back(b->id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(MemberLists, TheHubsNewerListAddsAndRemovesBoardsAndNothingElseDoes) {
  EXPECT_EQ(boardsOnB(), (std::vector<uint16_t>{1, 2, 3})) << "league.cfg's lines until a list has come";
  deliver(listOf(2, {kA, kB, kC, kD}), hubSeed);
  EXPECT_EQ(boardsOnB(), (std::vector<uint16_t>{1, 2, 3, 4}));
  deliver(listOf(3, {kA, kB, kC, removed(kD)}), hubSeed);
  EXPECT_EQ(boardsOnB(), (std::vector<uint16_t>{1, 2, 3}));
  // The old list again, in a new packet: older than what B has, so D stays out.
  deliver(listOf(2, {kA, kB, kC, kD}), hubSeed);
  EXPECT_EQ(boardsOnB(), (std::vector<uint16_t>{1, 2, 3}));
  // A newer list signed by anyone but the hub (a member holds the league key, not the
  // hub's signing key) is refused.
  deliver(listOf(9, {kA, kB, kC, kD}), seedOf(2));
  EXPECT_EQ(boardsOnB(), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_NE(f.logOf('B').find("refused: it does not carry the hub's signature"), std::string::npos) << f.logOf('B');
  // D's packets are refused as from a removed board.
  platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / "gl000400000001.gpk",
                                  packetBytes(f.config('B'), 4, 1));
  EXPECT_EQ(f.import('B').refused, 1);
  EXPECT_NE(f.logOf('B').find("unknown: origin board 4 was removed from the league"), std::string::npos);
}

TEST_F(MemberLists, APacketOfABoardTheListIntroducesInTheSameDeliveryIsTaken) {
  // The hub's list and the new board's first packet land together, the new board's first
  // in name order: it waits for the list instead of being refused.
  const league::LeagueConfig b = f.config('B');
  league::Packet p;
  p.leagueId = b.leagueId;
  p.season = b.season;
  p.origin = 1;
  p.sequence = 1;
  p.memberList = league::encodeMemberList(listOf(2, {kA, kB, kC, kD}), b.leagueId, b.season, hubSeed);
  const fs::path inbound = f.board('B').inboundFrom(f.board('A'));
  platform::replaceFileAtomically(inbound / "z-hub.gpk", league::encodePacket(p, b.key));
  const league::WrestlerUpdate dee{77, 1, roster::encode(wrestler("Dee", "Dee"))};
  platform::replaceFileAtomically(inbound / "a-dee.gpk", packetBytes(b, 4, 1, {dee}));
  const league::ImportReport r = f.import('B');
  EXPECT_EQ(r.applied, 2) << f.logOf('B');
  EXPECT_EQ(r.refused, 0);
  ASSERT_EQ(f.remote('B').size(), 1u);
  EXPECT_EQ(f.remote('B')[0].board, 4);
}

}  // namespace
}  // namespace grapplon::testing
