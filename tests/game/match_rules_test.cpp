// The match rules without a screen: rolls, moves, objects, the rest, the typed opponent
// number and where a crowd shout lands.
#include "game/match_rules.h"

#include <gtest/gtest.h>

#include "dropfiles/numbers.h"
#include "game/crowd.h"
#include "game/moves.h"
#include "support/scripted_random.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {
namespace {

using game::MatchState;
using game::Side;

// The expected value is the whole part of ten times the draw, with 0 read as 10: 0.55 gives 5,
// while 0.0999 gives 0 and so 10. A 10 therefore comes from the lowest tenth of the range, not the
// highest, and 0.99999 is still a 9.
TEST(MatchRules, RollIsTheWholePartOfTenTimesRWithTenForZero) {
  ScriptedRandom rng{0.0, 0.0999, 0.1, 0.55, 0.9, 0.99999};
  EXPECT_EQ(game::rollOneToTen(rng), 10);
  EXPECT_EQ(game::rollOneToTen(rng), 10);
  EXPECT_EQ(game::rollOneToTen(rng), 1);
  EXPECT_EQ(game::rollOneToTen(rng), 5);
  EXPECT_EQ(game::rollOneToTen(rng), 9);
  EXPECT_EQ(game::rollOneToTen(rng), 9);
}

// 13:05:07.25 is 46800 + 300 + 7.25 = 47107.25 seconds. The fraction has to survive, so the seed
// is compared as a double.
TEST(MatchRules, ReseedUsesSecondsSinceMidnightWithFraction) {
  ScriptedRandom rng;
  VirtualClock clock;
  clock.set(13, 5, 7, 0.25);
  game::reseedFromClock(rng, clock);
  ASSERT_EQ(rng.seeds().size(), 1u);
  EXPECT_DOUBLE_EQ(rng.seeds()[0], 13 * 3600 + 5 * 60 + 7.25);
}

// The damage is the move's number plus one, and the chance falls as it grows: move 1 connects on
// rolls 1 to 9 for 2, move 9 on a 1 alone for 10.
TEST(MatchRules, EachMoveConnectsBelowItsThresholdForItsDamage) {
  // move, damage, the highest roll that still connects (0: none needed)
  struct Case {
    int move, damage, lastHit;
  };
  const Case cases[] = {{1, 2, 9}, {2, 3, 8}, {3, 4, 7}, {4, 5, 6}, {5, 6, 5},
                        {6, 7, 4}, {7, 8, 3}, {8, 9, 2}, {9, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    int hits = 0;
    for (int roll = 1; roll <= 10; ++roll) {
      // Each roll gets a fresh state, so the strength after a hit is 80 less one damage and hits
      // don't add up.
      MatchState m;
      game::MoveResolution r = game::applyMove(m, Side::caller, c.move, roll, "A", "D");
      EXPECT_EQ(r.hit, roll <= c.lastHit);
      EXPECT_EQ(m.opponentStrength, r.hit ? 80 - c.damage : 80);
      EXPECT_EQ(m.callerStrength, 80);
      hits += r.hit;
    }
    EXPECT_EQ(hits, c.lastHit);  // (threshold - 1) in 10
  }
}

// The three calls share one state, so a loss of one each takes the caller from 80 to 77. The rolls
// 1, 10 and 0 are passed to show that the value makes no difference.
TEST(MatchRules, LegLockAlwaysTakesOneAndNeverRolls) {
  MatchState m;
  EXPECT_FALSE(game::needsRoll(10));
  for (int roll : {1, 10, 0}) {
    game::MoveResolution r = game::applyMove(m, Side::opponent, 10, roll, "Caller", "Opp");
    EXPECT_TRUE(r.hit);
  }
  EXPECT_EQ(m.callerStrength, 77);
  EXPECT_EQ(m.opponentStrength, 80);
}

// The damage counts twice in the column: a Toe Hold takes 80 to 78, and the bar is then cleared
// from 78 - 2 = 76. With 4 left, a Full Nelson gives -6 and column -16; neither is held at zero
// here, so whoever draws the bar must cope with a column outside the row.
TEST(MatchRules, HitClearsTheBarFromNewStrengthMinusDamageAndStrengthMayGoNegative) {
  MatchState m;
  game::MoveResolution r = game::applyMove(m, Side::caller, 1, 1, "A", "D");
  EXPECT_EQ(r.barRow, 20);
  EXPECT_EQ(r.clearColumn, 76);  // 78 - 2: 75 blocks left

  m.callerStrength = 4;
  r = game::applyMove(m, Side::opponent, 9, 1, "A", "D");
  EXPECT_EQ(m.callerStrength, -6);
  EXPECT_EQ(r.barRow, 18);
  EXPECT_EQ(r.clearColumn, -16);
}

// The order of draws and reseeds is part of the rules. Move 10 needs no roll and so no reseed on
// either side, which leaves move 1 as the one place where the two sides differ.
TEST(MatchRules, OnlyTheCallersToeHoldRollsWithoutReseeding) {
  EXPECT_FALSE(game::reseedsBeforeRoll(Side::caller, 1));
  EXPECT_TRUE(game::reseedsBeforeRoll(Side::opponent, 1));
  for (int move = 2; move <= 9; ++move) {
    EXPECT_TRUE(game::reseedsBeforeRoll(Side::caller, move));
    EXPECT_TRUE(game::reseedsBeforeRoll(Side::opponent, move));
  }
  EXPECT_FALSE(game::reseedsBeforeRoll(Side::caller, 10));
  EXPECT_FALSE(game::reseedsBeforeRoll(Side::opponent, 10));
}

TEST(MatchRules, CommentaryNamesAttackerAndDefenderAndTheOpponentHasItsOwnPieces) {
  struct Case {
    Side side;
    int move;
    bool hit;
    const char* announcer;
    const char* commentator;
  };
  const Case cases[] = {
      {Side::caller, 1, true, "Announcer : Joe puts his Opponent in a Tasmanian Toe Hold!",
       "Commentator : Bull Will have to get a new pair of shoes!"},
      {Side::opponent, 1, false, "Announcer : Bull MISSES with his Toe Hold.",
       "Commentator : Joe got lucky this time Mean Dorvo!"},
      {Side::caller, 2, true, "Announcer : Joe really jacked his jaws!",
       "Commentator : Bull is gonna need braces!"},
      {Side::opponent, 2, true, "Announcer : Bull really jack his jaws!",
       "Commentator : Joe is gonna need braces!"},
      {Side::caller, 3, true, "Announcer : What a Clothes Line by Joe",
       "Commentator : Bull was left out to dry!"},
      {Side::caller, 4, true, "Announcer : A flying Drop Kick by Joe !",
       "Commentator : Joe was cruising at 32000ft!"},
      {Side::opponent, 4, true, "Announcer : A flying Drop Kick by Bull !",
       "Commentator : Bull was cruising at 32000ft on that one!"},
      {Side::caller, 5, true, "Announcer : What an Atomic Pile Driver by Joe !",
       "Commentator : They'll be radiation left for years Mean Dorvo!"},
      {Side::opponent, 5, true, "Announcer : What an Atomic Pile Driver by Bull !",
       "Commentator : They'll be radiation left for years in the ring after that!"},
      {Side::caller, 5, false, "Announcer : Joe got a dud with an Atomic Pile Driver.",
       "Commentator : He has a half-life of 0!"},
      {Side::opponent, 5, false, "Announcer : Bull got a dud with the Atomic Pile Driver.",
       "Commentator : He has a Half-Life of 0...."},
      {Side::caller, 6, true, "Announcer : Joe hits with a jump off the 3rd rope!",
       "Commentator : If Joe was any higher he'd need pilots license!"},
      {Side::opponent, 6, true, "Announcer : Bull hits with a jump off the 3rd rope!",
       "Commentator : If Bull went any higher he'd need pilots license!"},
      {Side::caller, 7, false, "Announcer : Joe can't get the camel hold to work.",
       "Commentator : Joe won't be going to Saudi Arabia!"},
      {Side::opponent, 7, false, "Announcer : Bull can't get the camel hold to work.",
       "Commentator : Bull won't be going to Saudi Arabia"},
      {Side::caller, 9, false, "Announcer : Joe can't get the full nelson locked on to him.",
       "Commentator : Joe needs to go back to school.."},
      {Side::opponent, 9, false, "Announcer : Bull can't get the full nelson locked on to him.",
       "Commentator : Bull Needs to Go back to School..."},
      {Side::caller, 10, false, "Announcer : Joe has 'em a beautiful leg lock.",
       "Commentator : Bull is gonna need a pair of crutches!"},
  };
  // The texts are compared letter for letter, odd spellings and differing full stops included,
  // because the two sides have separate wordings. The last case passes a miss for move 10 and
  // still expects the text of a hit, as a Leg Lock can't fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.side == Side::caller ? "caller " : "opponent ") << c.move);
    const bool callerAttacks = c.side == Side::caller;
    game::MoveLines lines = game::moveLines(c.side, c.move, c.hit, callerAttacks ? "Joe" : "Bull",
                                            callerAttacks ? "Bull" : "Joe");
    EXPECT_EQ(lines.announcer, c.announcer);
    EXPECT_EQ(lines.commentator, c.commentator);
  }
}

// The roll loop counts hits, so a Club must connect on seven of the ten rolls, for 4 damage. Codes
// below and above the catalogue (-3, 0, 7) still get a name to show, but no damage and no hit.
TEST(MatchRules, ObjectsConnectBelowTheirThresholdAndUnknownCodesNever) {
  struct Case {
    int code;
    const char* name;
    int hitsInTen;
    int damage;
  };
  const Case cases[] = {{1, "Brass Knuckles", 9, 2}, {2, "Powder", 8, 3},    {3, "Chair", 2, 9},
                        {4, "Acid", 1, 10},          {5, "Club", 7, 4},      {6, "Chain", 6, 5},
                        {0, "something", 0, 0},      {7, "something", 0, 0}, {-3, "something", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int hits = 0;
    for (int roll = 1; roll <= 10; ++roll) hits += game::objectConnects(c.code, roll);
    EXPECT_EQ(hits, c.hitsInTen);
    EXPECT_EQ(game::objectName(c.code), c.name);
    EXPECT_EQ(game::objectDamage(c.code), c.damage);
  }
}

// Ten is added and the sum held at 80: 75 would give 85 and ends at 80, while -3 simply becomes 7.
TEST(MatchRules, RestGivesTenNeverAboveEighty) {
  EXPECT_EQ(game::restedStrength(75), 80);
  EXPECT_EQ(game::restedStrength(20), 30);
  EXPECT_EQ(game::restedStrength(80), 80);
  EXPECT_EQ(game::restedStrength(-3), 7);
}

TEST(MatchRules, TypedOpponentNumberIsReadRoundedAndChecked) {
  struct Case {
    const char* answer;
    int count, own;
    int chosen;  // 0: refused
  };
  const Case cases[] = {
      {"1", 3, 3, 1},    {"2", 3, 3, 2},   {"3", 3, 3, 0},    {"0", 3, 3, 0},           {"4", 3, 3, 0},
      {"word", 3, 3, 0}, {"-1", 3, 3, 0},  {"", 3, 3, 0},     {"  2", 3, 3, 2},         {"2abc", 3, 3, 2},
      {"2.6", 4, 1, 3},  {"2.5", 4, 1, 2}, {"3.5", 5, 1, 4},  {"2.6", 4, 3, 0},         {"1.5", 4, 3, 2},
      {"+2", 3, 3, 2},   {"2e0", 3, 3, 2}, {"2e", 3, 3, 2},   {"99999999999", 3, 3, 0}, {"1e400", 3, 3, 0},
      {"-0.4", 3, 3, 0}, {".", 3, 3, 0},   {" 1 2", 3, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::optional<int> n = game::chosenOpponent(c.answer, c.count, c.own);
    // Records are numbered from 1, so 0 is free to stand for a refusal in the table.
    EXPECT_EQ(n.value_or(0), c.chosen);
  }
}

TEST(MatchRules, NumbersAndBarAsShown) {
  // A strength as the match shows it: behind a blank when not negative.
  EXPECT_EQ(dropfiles::decimalTextWithBlank(80), " 80");
  EXPECT_EQ(dropfiles::decimalTextWithBlank(0), " 0");
  EXPECT_EQ(dropfiles::decimalTextWithBlank(-6), "-6");
  const std::string bar = game::ropeBar();
  // 28 + 22 + 30 = 80 blocks fill a screen row; the other six characters are the colour marks
  // around the three sections.
  ASSERT_EQ(bar.size(), 86u);
  const std::string block(1, '\xDB');
  EXPECT_EQ(bar, "^" + std::string(28, '\xDB') + "^{" + std::string(22, '\xDB') + "{`" +
                     std::string(30, '\xDB') + "`");
}

// Both outcomes come from comparing the two strengths, so they mirror each other: -5 against 70 is
// a loss and a win, and equal strengths are even for both.
TEST(MatchRules, OutcomeFollowsTheHigherStrength) {
  MatchState m;
  m.opponentStrength = -5;
  m.callerStrength = 70;
  EXPECT_EQ(game::callerOutcome(m), roster::Outcome::win);
  EXPECT_EQ(game::opponentOutcome(m), roster::Outcome::loss);
  m.callerStrength = 0;
  m.opponentStrength = 80;
  EXPECT_EQ(game::callerOutcome(m), roster::Outcome::loss);
  EXPECT_EQ(game::opponentOutcome(m), roster::Outcome::win);
  m.callerStrength = 80;
  EXPECT_EQ(game::callerOutcome(m), roster::Outcome::even);
  EXPECT_EQ(game::opponentOutcome(m), roster::Outcome::even);
}

// The expected places are the whole part of 15, 23 and 70 times the draws, so 0.5 three times
// gives colour 7, row 11 and column 35. Low results are replaced: colour 0 by 11, rows under 5 by
// 10 and column 0 by 1. That is why 0.2 (23 * 0.2 = 4.6) lands on row 10 and 0.2174 on row 5.
TEST(MatchRules, ShoutPlaceSkewsColourRowAndColumn) {
  struct Case {
    double c, r, k;
    int colour, row, column;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 11, 10, 1},         // every substitution at once
      {0.0666, 0.2, 0.0142, 11, 10, 1},   // still the lowest bucket of each draw
      {0.0667, 0.2174, 0.0143, 1, 5, 1},  // first values past them
      {0.5, 0.5, 0.5, 7, 11, 35},        {0.9999, 0.9999, 0.9999, 14, 22, 69}, {0.75, 0.4, 0.03, 11, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.c << " " << c.r << " " << c.k);
    game::ShoutPlace p = game::shoutPlace(c.c, c.r, c.k);
    EXPECT_EQ(p.colour, c.colour);
    EXPECT_EQ(p.row, c.row);
    EXPECT_EQ(p.column, c.column);
  }
}

}  // namespace
}  // namespace grapplon::testing
