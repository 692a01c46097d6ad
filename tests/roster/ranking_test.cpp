// The ranked order against the scoreboard's quicksort written out step by step, both
// scans starting again from the ends after every swap: on many random rosters full of
// equal scores the two must give the same order, entry for entry.
#include "roster/ranking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace grapplon::testing {
namespace {

// The sort as the scoreboard has always described it, on entries 1..c.
struct Reference {
  std::vector<int16_t> score;
  std::vector<uint32_t> entry;

  void swap(int a, int b) {
    std::swap(score[a], score[b]);
    std::swap(entry[a], entry[b]);
  }

  void sort(int lo, int hi) {
    if (lo >= hi) return;
    if (hi == lo + 1) {
      if (score[lo] < score[hi]) swap(lo, hi);
      return;
    }
    swap(lo, hi);
    const int16_t pivot = score[hi];
    int i, j;
    do {
      i = lo;
      j = hi;
      while (i < j && score[i] >= pivot) ++i;
      while (i < j && score[j] <= pivot) --j;
      if (i < j) swap(i, j);
    } while (i < j);
    swap(i, hi);
    if (i - lo < hi - i) {
      sort(lo, i - 1);
      sort(i + 1, hi);
    } else {
      sort(i + 1, hi);
      sort(lo, i - 1);
    }
  }

  static std::vector<uint32_t> order(const std::vector<int16_t>& scores) {
    Reference r;
    r.score.push_back(0);
    r.entry.push_back(0);
    for (size_t i = 0; i < scores.size(); ++i) {
      r.score.push_back(scores[i]);
      r.entry.push_back(static_cast<uint32_t>(i));
    }
    r.sort(1, static_cast<int>(scores.size()));
    return {r.entry.begin() + 1, r.entry.end()};
  }
};

std::vector<uint32_t> ranked(const std::vector<int16_t>& scores) { return roster::Ranking(scores).all(); }

TEST(Ranking, TheExamplesOfEqualScores) {
  // Five wrestlers all at 0 come out C, B, D, E, A; 2, 2, 5 as C, B, A.
  EXPECT_EQ(ranked({0, 0, 0, 0, 0}), (std::vector<uint32_t>{2, 1, 3, 4, 0}));
  EXPECT_EQ(ranked({2, 2, 5}), (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(ranked({}), std::vector<uint32_t>{});
  EXPECT_EQ(ranked({7}), std::vector<uint32_t>{0});
}

// Random rosters of every shape that makes the sort's choices matter: scores from a few
// values (mostly equal) to many, sizes on both sides of the point where the tree takes
// over, and runs already in order or in reverse.
TEST(Ranking, GivesTheQuicksortsOrderOnRandomRostersWithManyEqualScores) {
  std::mt19937 rng(20261224);
  struct Shape {
    int spread;   // scores drawn from -spread..spread
    int maxSize;
  };
  const Shape shapes[] = {{0, 400}, {1, 400}, {2, 3000}, {3, 300}, {5, 3000}, {20, 3000}, {999, 3000}};
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 60; ++round) {
      const int n = std::uniform_int_distribution<int>(0, shape.maxSize)(rng);
      std::vector<int16_t> scores(static_cast<size_t>(n));
      std::uniform_int_distribution<int> value(-shape.spread, shape.spread);
      // Most rosters are mostly new wrestlers at 0.
      std::bernoulli_distribution zero(round % 3 == 0 ? 0.8 : 0.0);
      for (auto& s : scores) s = static_cast<int16_t>(zero(rng) ? 0 : value(rng));
      if (round % 10 == 1) std::sort(scores.begin(), scores.end());
      if (round % 10 == 2) std::sort(scores.rbegin(), scores.rend());
      ASSERT_EQ(ranked(scores), Reference::order(scores)) << "spread " << shape.spread << ", " << n << " entries";
    }
  }
}

// Ranks asked for one at a time, in any order, settle the same order as the whole.
TEST(Ranking, RanksAskedForOneByOneAgreeWithTheWholeOrder) {
  std::mt19937 rng(7);
  std::vector<int16_t> scores(5000);
  for (auto& s : scores) s = static_cast<int16_t>(std::uniform_int_distribution<int>(-3, 3)(rng));
  const std::vector<uint32_t> whole = Reference::order(scores);
  roster::Ranking lazy(scores);
  for (size_t r : {size_t{0}, size_t{21}, size_t{4999}, size_t{22}, size_t{2500}}) {
    EXPECT_EQ(lazy.entryAt(r), whole[r]) << r;
    EXPECT_EQ(lazy.scoreAt(r), scores[whole[r]]) << r;
  }
  for (size_t r = 0; r < whole.size(); ++r) ASSERT_EQ(lazy.entryAt(r), whole[r]) << r;
}

// A large ranking asks its caller now and then whether to go on; an exception from there
// ends the sort.
TEST(Ranking, LongWorkAsksWhetherToGoOnAndStopsWhenTold) {
  std::vector<int16_t> scores(400000);
  std::mt19937 rng(3);
  for (auto& s : scores) s = static_cast<int16_t>(std::uniform_int_distribution<int>(-50, 50)(rng));
  int asked = 0;
  roster::Ranking r(scores, [&] {
    if (++asked == 3) throw std::runtime_error("hung up");
  });
  EXPECT_THROW(r.all(), std::runtime_error);
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace grapplon::testing
