// The scoreboard's ranked order (see ranking.h): the quicksort's own partitions, each
// scan's stop found through a min/max tree over the positions for large ranges and by
// the plain scans for small ones.
#include "roster/ranking.h"

#include <algorithm>
#include <limits>

namespace grapplon::roster {

namespace {

// Ranges of at most this many entries are sorted whole by the plain scans: their cost
// is bounded by the square of this, and they need no tree.
constexpr size_t kSmallRange = 48;
// How far a scan looks by itself before it asks the tree.
constexpr size_t kProbe = 12;
// Units of work (positions scanned, tree steps) between two calls of onWork.
constexpr size_t kWorkPerCall = size_t{1} << 16;

}  // namespace

Ranking::Ranking(std::vector<int16_t> scores, std::function<void()> onWork)
    : size_(scores.size()), onWork_(std::move(onWork)) {
  while (leaves_ < size_) leaves_ *= 2;
  min_.assign(2 * leaves_, std::numeric_limits<int16_t>::max());
  max_.assign(2 * leaves_, std::numeric_limits<int16_t>::min());
  std::copy(scores.begin(), scores.end(), min_.begin() + static_cast<std::ptrdiff_t>(leaves_));
  std::copy(scores.begin(), scores.end(), max_.begin() + static_cast<std::ptrdiff_t>(leaves_));
  scores = {};
  for (size_t k = leaves_ - 1; k >= 1; --k) {
    min_[k] = std::min(min_[2 * k], min_[2 * k + 1]);
    max_[k] = std::max(max_[2 * k], max_[2 * k + 1]);
  }
  entry_.resize(size_);
  for (size_t i = 0; i < size_; ++i) entry_[i] = static_cast<uint32_t>(i);
  if (size_ >= 2) pending_.emplace_back(0, static_cast<uint32_t>(size_ - 1));
}

uint32_t Ranking::entryAt(size_t rank) {
  settleThrough(rank);
  return entry_.at(rank);
}

int16_t Ranking::scoreAt(size_t rank) {
  settleThrough(rank);
  return min_.at(leaves_ + rank);
}

std::vector<uint32_t> Ranking::all() {
  if (size_ > 0) settleThrough(size_ - 1);
  return entry_;
}

void Ranking::work(size_t units) {
  workDone_ += units;
  if (workDone_ >= kWorkPerCall) {
    workDone_ = 0;
    if (onWork_) onWork_();
  }
}

void Ranking::settleThrough(size_t rank) {
  while (!pending_.empty() && pending_.back().first <= rank) {
    const auto [lo, hi] = pending_.back();
    pending_.pop_back();
    sortRange(lo, hi);
  }
}

void Ranking::sortRange(size_t lo, size_t hi) {
  const size_t length = hi - lo + 1;
  if (length <= kSmallRange) {
    sortSmall(lo, hi);
  } else {
    partitionWithTree(lo, hi);
  }
}

void Ranking::setScore(size_t at, int16_t score) {
  size_t k = leaves_ + at;
  min_[k] = max_[k] = score;
  for (k /= 2; k >= 1; k /= 2) {
    const int16_t lo = std::min(min_[2 * k], min_[2 * k + 1]);
    const int16_t hi = std::max(max_[2 * k], max_[2 * k + 1]);
    if (lo == min_[k] && hi == max_[k]) break;  // nothing above changes either
    min_[k] = lo;
    max_[k] = hi;
  }
}

void Ranking::swapEntries(size_t a, size_t b, bool keepTree) {
  std::swap(entry_[a], entry_[b]);
  const int16_t sa = min_[leaves_ + a], sb = min_[leaves_ + b];
  if (sa == sb) return;
  if (keepTree) {
    setScore(a, sb);
    setScore(b, sa);
  } else {
    min_[leaves_ + a] = max_[leaves_ + a] = sb;
    min_[leaves_ + b] = max_[leaves_ + b] = sa;
  }
}

std::pair<int16_t, int16_t> Ranking::minMax(size_t lo, size_t hi) const {
  int16_t mn = std::numeric_limits<int16_t>::max(), mx = std::numeric_limits<int16_t>::min();
  for (size_t l = lo + leaves_, r = hi + 1 + leaves_; l < r; l /= 2, r /= 2) {
    if (l & 1) {
      mn = std::min(mn, min_[l]);
      mx = std::max(mx, max_[l]);
      ++l;
    }
    if (r & 1) {
      --r;
      mn = std::min(mn, min_[r]);
      mx = std::max(mx, max_[r]);
    }
  }
  return {mn, mx};
}

size_t Ranking::firstBelow(size_t from, size_t to, int16_t v) const {
  const int16_t* s = min_.data() + leaves_;
  const size_t probeEnd = std::min(to, from + kProbe);
  for (; from < probeEnd; ++from)
    if (s[from] < v) return from;
  if (from >= to) return to;
  // The spans covering [from, to) in left-to-right order: the left-side nodes as the
  // climb meets them, then the right-side ones in reverse.
  size_t left[64], right[64];
  int nl = 0, nr = 0;
  for (size_t l = from + leaves_, r = to + leaves_; l < r; l /= 2, r /= 2) {
    if (l & 1) left[nl++] = l++;
    if (r & 1) right[nr++] = --r;
  }
  size_t node = 0;
  for (int i = 0; i < nl && node == 0; ++i)
    if (min_[left[i]] < v) node = left[i];
  for (int i = nr - 1; i >= 0 && node == 0; --i)
    if (min_[right[i]] < v) node = right[i];
  if (node == 0) return to;
  while (node < leaves_) {
    node *= 2;
    if (min_[node] >= v) ++node;
  }
  return node - leaves_;
}

size_t Ranking::lastAbove(size_t from, size_t to, int16_t v) const {
  const int16_t* s = min_.data() + leaves_;
  const size_t probeEnd = to > from + kProbe ? to - kProbe : from;
  for (; to > probeEnd; --to)
    if (s[to] > v) return to;
  if (to <= from) return from;
  // The spans covering (from, to] from right to left.
  size_t left[64], right[64];
  int nl = 0, nr = 0;
  for (size_t l = from + 1 + leaves_, r = to + 1 + leaves_; l < r; l /= 2, r /= 2) {
    if (l & 1) left[nl++] = l++;
    if (r & 1) right[nr++] = --r;
  }
  size_t node = 0;
  for (int i = 0; i < nr && node == 0; ++i)
    if (max_[right[i]] > v) node = right[i];
  for (int i = nl - 1; i >= 0 && node == 0; --i)
    if (max_[left[i]] > v) node = left[i];
  if (node == 0) return from;
  while (node < leaves_) {
    node = 2 * node + 1;
    if (max_[node] <= v) --node;
  }
  return node - leaves_;
}

void Ranking::partitionWithTree(size_t lo, size_t hi) {
  const size_t length = hi - lo + 1;
  const auto [mn, mx] = minMax(lo, hi);
  if (mn == mx) {
    // All scores equal: every partition swaps lo with hi and finds nothing below the
    // pivot, so the range shrinks by its last position each time, down to a pair that
    // stays as it is.
    for (size_t h = hi; h >= lo + 2; --h) std::swap(entry_[lo], entry_[h]);
    work(length);
    return;
  }
  swapEntries(lo, hi, true);
  const int16_t pivot = min_[leaves_ + hi];
  size_t i = lo, j = hi, steps = 1;
  for (;;) {
    i = firstBelow(i, j, pivot);
    j = lastAbove(i, j, pivot);
    ++steps;
    if (i >= j) break;
    swapEntries(i, j, true);
  }
  swapEntries(i, hi, true);
  work(steps * 32);
  if (i + 1 < hi) pending_.emplace_back(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(hi));
  if (i > lo + 1) pending_.emplace_back(static_cast<uint32_t>(lo), static_cast<uint32_t>(i - 1));
}

void Ranking::sortSmall(size_t lo0, size_t hi0) {
  int16_t* s = min_.data() + leaves_;
  auto swap = [&](size_t a, size_t b) { swapEntries(a, b, false); };
  std::pair<size_t, size_t> stack[kSmallRange];
  size_t depth = 0, scanned = 0;
  stack[depth++] = {lo0, hi0};
  while (depth > 0) {
    const auto [lo, hi] = stack[--depth];
    if (lo >= hi) continue;
    if (hi == lo + 1) {
      if (s[lo] < s[hi]) swap(lo, hi);
      continue;
    }
    swap(lo, hi);
    const int16_t pivot = s[hi];
    size_t i = lo, j = hi;
    for (;;) {
      while (i < j && s[i] >= pivot) ++i;
      while (i < j && s[j] <= pivot) --j;
      if (i >= j) break;
      swap(i, j);
    }
    swap(i, hi);
    scanned += hi - lo + 1;
    if (i + 1 < hi) stack[depth++] = {i + 1, hi};
    if (i > lo + 1) stack[depth++] = {lo, i - 1};
  }
  work(scanned);
}

}  // namespace grapplon::roster
