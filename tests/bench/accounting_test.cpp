#include "accounting.h"

#include <gtest/gtest.h>

namespace grapplon::bench {
namespace {

// Records 1-4 with some history before the run.
const Tallies kBefore = {{1, {3, 1}}, {2, {0, 0}}, {3, {5, 5}}, {4, {1, 2}}};

Tallies plus(Tallies t, const std::vector<Match>& matches) {
  for (const Match& m : matches) {
    (m.callerWon ? t[m.caller].wins : t[m.caller].losses) += 1;
    (m.callerWon ? t[m.opponent].losses : t[m.opponent].wins) += 1;
  }
  return t;
}

TEST(SoakAccounting, EveryCountedMatchOnceOnEachSide) {
  const std::vector<Match> counted = {{1, 2, true}, {3, 1, false}, {2, 4, true}};
  const Accounting a = checkAccounting(kBefore, plus(kBefore, counted), counted, {});
  EXPECT_TRUE(a.exact);
  EXPECT_TRUE(a.problems.empty());

  // A wrestler new in the run starts from nothing.
  const std::vector<Match> withNew = {{5, 3, true}};
  EXPECT_TRUE(checkAccounting(kBefore, plus(kBefore, withNew), withNew, {}).exact);
}

TEST(SoakAccounting, OneSidedTwiceOrLostCountsAreNamed) {
  const std::vector<Match> counted = {{1, 2, true}, {3, 4, false}};
  Tallies oneSided = plus(kBefore, counted);
  --oneSided[2].losses;  // the opponent's side never written
  Accounting a = checkAccounting(kBefore, oneSided, counted, {});
  EXPECT_FALSE(a.exact);
  ASSERT_EQ(a.problems.size(), 1u);
  EXPECT_EQ(a.problems[0], "record 2: 0 wins and -1 losses not accounted for");

  Tallies twice = plus(kBefore, {{1, 2, true}, {1, 2, true}, {3, 4, false}});
  a = checkAccounting(kBefore, twice, counted, {});
  EXPECT_FALSE(a.exact);
  EXPECT_EQ(a.problems.size(), 2u);

  Tallies gone = plus(kBefore, counted);
  gone.erase(4);
  EXPECT_FALSE(checkAccounting(kBefore, gone, {{1, 2, true}}, {}).exact);
}

TEST(SoakAccounting, AKilledDoorsMatchIsWhollyCountedOrNotAtAll) {
  const std::vector<Match> counted = {{1, 2, true}};
  const Match killed{3, 4, true};
  for (bool written : {false, true}) {
    SCOPED_TRACE(written);
    const Tallies after = plus(kBefore, written ? std::vector<Match>{counted[0], killed} : counted);
    const Accounting a = checkAccounting(kBefore, after, counted, {killed});
    EXPECT_TRUE(a.exact);
    EXPECT_EQ(a.uncertainCounted, written ? 1 : 0);
  }
  // Half of it: the winner counted, the loser not.
  Tallies half = plus(kBefore, counted);
  ++half[3].wins;
  EXPECT_FALSE(checkAccounting(kBefore, half, counted, {killed}).exact);
  // Counted with the other result than the caller saw.
  EXPECT_FALSE(checkAccounting(kBefore, plus(kBefore, {counted[0], {3, 4, false}}), counted, {killed}).exact);
}

// A door killed after the caller's move and before the pin line: the caller never saw who
// won, so the match may be on the roster either way, but still whole or not at all.
TEST(SoakAccounting, AKilledDoorsUnseenResultMayBeEitherWayButWhole) {
  const Match unseen{3, 4, false, true};
  for (const Match& written : {Match{3, 4, true}, Match{3, 4, false}}) {
    const Accounting a = checkAccounting(kBefore, plus(kBefore, {written}), {}, {unseen});
    EXPECT_TRUE(a.exact) << written.callerWon;
    EXPECT_EQ(a.uncertainCounted, 1);
  }
  EXPECT_TRUE(checkAccounting(kBefore, kBefore, {}, {unseen}).exact);
  Tallies half = kBefore;
  ++half[4].wins;
  EXPECT_FALSE(checkAccounting(kBefore, half, {}, {unseen}).exact);
  EXPECT_FALSE(checkAccounting(kBefore, plus(kBefore, {Match{3, 4, true}, Match{3, 4, false}}), {}, {unseen}).exact)
      << "one match, written twice";
}

TEST(SoakAccounting, KilledDoorsSharingAnOpponentAreTeasedApart) {
  // Three killed doors, all against record 4; only the second's match was written.
  const std::vector<Match> uncertain = {{1, 4, true}, {2, 4, false}, {3, 4, true}};
  Accounting a = checkAccounting(kBefore, plus(kBefore, {uncertain[1]}), {}, uncertain);
  EXPECT_TRUE(a.exact);
  EXPECT_EQ(a.uncertainCounted, 1);
  // Record 4 with one win more than any choice of them gives.
  Tallies extra = plus(kBefore, {uncertain[0]});
  ++extra[4].wins;
  --extra[4].losses;
  a = checkAccounting(kBefore, extra, {}, uncertain);
  EXPECT_FALSE(a.exact);
  EXPECT_FALSE(a.problems.empty());
}

}  // namespace
}  // namespace grapplon::bench
