// The scoreboard's ranked order: entries by score, highest first, with exactly the order
// among equal scores that the scoreboard's quicksort has always left. Callers compare
// their rank with one another, so that order is kept to the entry, however large the
// roster.
//
// The quicksort (on positions lo..hi):
//   - one entry: done; two: swapped when the lower one scores more;
//   - otherwise the entry at lo is swapped to hi and its score is the pivot; a scan from
//     lo passes scores at or above the pivot, a scan from hi passes scores at or below
//     it, and the two entries they stop at are swapped, until the scans meet; the entry
//     where they meet is swapped with the pivot at hi, and the two sides are sorted.
// The scans are carried on from where they stopped after each swap. (Starting both again
// from the ends, as the sort was once written, reaches the same stops: everything the
// scans had passed still passes, and the two swapped entries now pass too.)
//
// Large rosters hold long runs of equal scores, on which that sort peels one entry off a
// range per partition. Ranking works the same partitions but finds each scan's stop
// through a tree of the minimum and maximum score over every span of positions, so a
// partition costs its swaps and stops rather than its length, and a range whose scores
// are all equal is finished in one pass. Small ranges are sorted by the plain scans.
//
// Ranks are settled lazily, from the top: entryAt(r) finishes only the ranges that hold
// rank r and those before it, so the first page of a large scoreboard needs only a few
// partitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace grapplon::roster {

class Ranking {
 public:
  // Entry i (from 0) has scores[i]. `onWork`, when given, is called every few
  // milliseconds of sorting; it may throw to give the work up (a caller who hangs up).
  explicit Ranking(std::vector<int16_t> scores, std::function<void()> onWork = {});

  size_t size() const { return size_; }
  // The entry ranked r-th (from 0) and its score.
  uint32_t entryAt(size_t rank);
  int16_t scoreAt(size_t rank);
  // The whole order at once.
  std::vector<uint32_t> all();

 private:
  void settleThrough(size_t rank);
  void sortRange(size_t lo, size_t hi);
  void partitionWithTree(size_t lo, size_t hi);
  void sortSmall(size_t lo, size_t hi);
  void swapEntries(size_t a, size_t b, bool keepTree);
  void setScore(size_t at, int16_t score);
  // The first position in [from, to) scoring below v, or `to`.
  size_t firstBelow(size_t from, size_t to, int16_t v) const;
  // The last position in (from, to] scoring above v, or `from`.
  size_t lastAbove(size_t from, size_t to, int16_t v) const;
  std::pair<int16_t, int16_t> minMax(size_t lo, size_t hi) const;
  void work(size_t units);

  size_t size_ = 0;
  size_t leaves_ = 1;  // a power of two, at least size_
  // Heap-ordered tree: node k covers its children 2k and 2k+1; leaf of position p is
  // leaves_ + p and holds the score itself (the leaves are the scores by position).
  std::vector<int16_t> min_, max_;
  std::vector<uint32_t> entry_;  // the entry at each position
  // Ranges still to sort, leftmost on top; everything before the top range's start is
  // final.
  std::vector<std::pair<uint32_t, uint32_t>> pending_;
  std::function<void()> onWork_;
  size_t workDone_ = 0;
};

}  // namespace grapplon::roster
