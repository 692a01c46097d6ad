/*
 * Feeds two cut streams into two terminals and compares the screens after each pair of pieces. The
 * terminals last through the whole comparison, so each piece builds on what the earlier ones drew,
 * and a difference that stays on screen is counted again at every later wait.
 */
#include "support/screen_sameness.h"

#include <algorithm>

#include "platform/cp437.h"  // appendUtf8

namespace grapplon::testing {

namespace {

// An empty cell (0) and a written space look alike to the caller.
bool isBlank(char32_t ch) { return ch == 0 || ch == U' '; }

std::string cellText(const VtermScreen& s, int r, int c) {
  const char32_t ch = s.charAt(r, c);
  std::string t = "'";
  platform::appendUtf8(t, isBlank(ch) ? U' ' : ch);
  return t + "' " + std::to_string(s.foreground(r, c)) + " on " + std::to_string(s.background(r, c)) +
         (s.blinking(r, c) ? " blinking" : "");
}

}  // namespace

int differingCells(const VtermScreen& a, const VtermScreen& b, int rows, std::string* first) {
  int n = 0;
  auto note = [&](const std::string& what) {
    // Only an empty `first` is filled, so the earliest difference in row order is the one kept.
    if (first && first->empty()) *first = what;
    ++n;
  };
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const char32_t x = a.charAt(r, c), y = b.charAt(r, c);
      bool same = a.background(r, c) == b.background(r, c) && a.blinking(r, c) == b.blinking(r, c);
      // The foreground matters as soon as either cell shows a character; two blanks that differ
      // only in foreground are the same.
      if (!isBlank(x) || !isBlank(y)) same = same && x == y && a.foreground(r, c) == b.foreground(r, c);
      if (!same)
        note("row " + std::to_string(r) + " column " + std::to_string(c) + ": " + cellText(a, r, c) + " against " +
             cellText(b, r, c));
    }
  }
  if (a.cursorRow() != b.cursorRow() || a.cursorCol() != b.cursorCol())
    note("the cursor at " + std::to_string(a.cursorRow()) + "," + std::to_string(a.cursorCol()) + " against " +
         std::to_string(b.cursorRow()) + "," + std::to_string(b.cursorCol()));
  return n;
}

Sameness compareAtWaits(const std::vector<std::string>& expected, const std::vector<std::string>& actual, int rows,
                        Coding coding) {
  Sameness s;
  // Set before any feeding, so later differences don't replace it and same() stays false even when
  // the shared waits agree. With 5 pieces against 4, four waits are still compared.
  if (expected.size() != actual.size())
    s.first = std::to_string(expected.size()) + " pieces against " + std::to_string(actual.size());
  VtermScreen a(rows), b(rows);
  auto feed = [coding](VtermScreen& screen, const std::string& piece) {
    if (coding == Coding::utf8) screen.feedUtf8(piece);
    else screen.feed(piece);
  };
  const size_t n = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < n; ++i) {
    feed(a, expected[i]);
    feed(b, actual[i]);
    ++s.waits;
    std::string first;
    const int d = differingCells(a, b, rows, &first);
    if (d == 0) continue;
    ++s.differingWaits;
    s.differingCells += d;
    if (s.first.empty()) s.first = "at wait " + std::to_string(i + 1) + ", " + first;
  }
  return s;
}

}  // namespace grapplon::testing
