// league.cfg: a board's settings, the hub's, and the key kept to its owner.
#include "league/config.h"

#include <gtest/gtest.h>

#include "league_fixture.h"
#include "platform/files.h"

namespace grapplon::testing {
namespace {

TEST(LeagueConfig, ReadsAMemberAndTheHub) {
  LeagueFixture f;
  const league::LeagueConfig b = f.config('B');
  EXPECT_EQ(b.leagueName, "Test League");
  EXPECT_EQ(b.self.id, 2);
  EXPECT_EQ(b.self.tag, "BBB");
  EXPECT_EQ(b.self.address.text(), "21:1/102");
  EXPECT_FALSE(b.isHub());
  // The inbound belongs to the link, not to the board: B's entry for the hub names the directory
  // where files from A arrive, and A's entry for B names the reverse one.
  EXPECT_EQ(b.hub.inbound, f.board('B').inboundFrom(f.board('A')));
  EXPECT_EQ(b.outbound, f.board('B').dir / "outbound");
  EXPECT_EQ(b.flavour, league::Flavour::normal);
  EXPECT_EQ(b.key, f.key());
  // A member knows the other members too, not just its hub, so B can look up board 3.
  ASSERT_NE(b.board(3), nullptr);
  EXPECT_EQ(b.board(3)->tag, "CCC");
  const league::LeagueConfig a = f.config('A');
  EXPECT_TRUE(a.isHub());
  EXPECT_EQ(a.flavour, league::Flavour::hold);
  // The count includes the hub itself: A, B and C.
  EXPECT_EQ(a.boards().size(), 3u);
  EXPECT_EQ(a.board(2)->inbound, f.board('A').inboundFrom(f.board('B')));
}

TEST(LeagueConfig, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // In the first four cases the fault lies in one line, so the message must give its number. The
  // last three concern the settings taken together, such as a tag used by both the board and the
  // hub, and are matched without a number.
  const std::vector<Case> cases = {
      {"league = L\nboard = 2 BB 21:1/2\n", "line 2: a board's tag is three characters"},
      {"league = L\nboard = 0 BBB 21:1/2\n", "line 2: board id must be 1 to 65535"},
      {"league = L\nboard = 2 BBB 1/2\n", "line 2: not an FTN address"},
      {"league = L\ncolour = red\n", "line 2: unknown setting colour"},
      {"league = L\nboard = 2 BBB 21:1/2\nhub = 1 AAA 21:1/1\noutbound = o\n",
       "the hub line needs the inbound"},
      {"league = L\nboard = 2 BBB 21:1/2\nhub = 1 BBB 21:1/1 in\noutbound = o\n", "tag BBB is listed twice"},
      {"board = 2 BBB 21:1/2\n", "no league line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No league.key is written here, so the fault in the settings must be reported ahead of the
    // absent key.
    TempDir dir;
    dir.write("league.cfg", c.text);
    try {
      league::loadConfig(dir.path());
      ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(LeagueConfig, AddressesWithAndWithoutPoint) {
  EXPECT_EQ(league::parseAddress("2:5020/1042.7")->point, 7);
  EXPECT_EQ(league::parseAddress("21:1/100")->text(), "21:1/100");
  // In turn: nothing at all, no node, no net, zone 0, a dot without a point, a node too large for
  // 16 bits, and letters for numbers.
  for (const char* bad : {"", "21:1", "21:/100", "0:1/1", "21:1/100.", "21:1/70000", "a:b/c"})
    EXPECT_FALSE(league::parseAddress(bad)) << bad;
}

}  // namespace
}  // namespace grapplon::testing
