// The soak's accounting.
#include "accounting.h"

#include <functional>

namespace grapplon::bench {
namespace {

// The change a match makes to its two records, added (sign 1) or taken away (-1).
void apply(Tallies& t, const Match& m, int sign) {
  (m.callerWon ? t[m.caller].wins : t[m.caller].losses) += sign;
  (m.callerWon ? t[m.opponent].losses : t[m.opponent].wins) += sign;
}

std::string describe(int record, const Tally& t) {
  return "record " + std::to_string(record) + ": " + std::to_string(t.wins) + " wins and " +
         std::to_string(t.losses) + " losses not accounted for";
}

}  // namespace

Accounting checkAccounting(const Tallies& before, const Tallies& after, const std::vector<Match>& counted,
                           const std::vector<Match>& uncertain) {
  Accounting a;
  // What is left once the matches known to be counted are taken away.
  Tallies left;
  for (const auto& [record, t] : after) {
    const auto was = before.find(record);
    const Tally from = was == before.end() ? Tally{} : was->second;
    left[record] = {t.wins - from.wins, t.losses - from.losses};
  }
  for (const auto& [record, t] : before)
    if (!after.count(record)) a.problems.push_back("record " + std::to_string(record) + " is gone");
  for (const Match& m : counted) apply(left, m, -1);

  // Which of the uncertain matches were written: a choice of each, wholly or not at all,
  // that leaves nothing over. A count below zero can never come back, so a choice that
  // makes one is dropped at once; so is a record left with counts no match still to be
  // chosen touches.
  std::map<int, int> touching;
  for (const Match& m : uncertain) {
    ++touching[m.caller];
    ++touching[m.opponent];
  }
  auto settled = [&](int record) {
    const Tally& t = left[record];
    return t.wins >= 0 && t.losses >= 0 && (touching[record] > 0 || (t.wins == 0 && t.losses == 0));
  };
  std::function<bool(size_t)> choose = [&](size_t i) -> bool {
    if (i == uncertain.size()) {
      for (const auto& [record, t] : left)
        if (t.wins != 0 || t.losses != 0) return false;
      return true;
    }
    const Match& m = uncertain[i];
    --touching[m.caller];
    --touching[m.opponent];
    // Written with its result, written with the other (only when it may be either), or not.
    for (int choice : {1, 2, 0}) {
      if (choice == 2 && !m.eitherWay) continue;
      const Match as{m.caller, m.opponent, choice == 2 ? !m.callerWon : m.callerWon};
      const bool written = choice != 0;
      if (written) apply(left, as, -1);
      if (settled(m.caller) && settled(m.opponent) && choose(i + 1)) {
        a.uncertainCounted += written ? 1 : 0;
        ++touching[m.caller];
        ++touching[m.opponent];
        return true;
      }
      if (written) apply(left, as, 1);
    }
    ++touching[m.caller];
    ++touching[m.opponent];
    return false;
  };
  // Records no uncertain match touches must come out exactly; said record by record.
  bool plain = true;
  for (const auto& [record, t] : left) {
    if (touching[record] == 0 && (t.wins != 0 || t.losses != 0)) {
      a.problems.push_back(describe(record, t));
      plain = false;
    }
  }
  if (plain && !choose(0)) {
    for (const auto& [record, t] : left)
      if (t.wins != 0 || t.losses != 0) a.problems.push_back(describe(record, t) + " (with the killed doors' matches)");
    if (a.problems.empty()) a.problems.push_back("no choice of the killed doors' matches adds up");
  }
  a.exact = a.problems.empty();
  return a;
}

}  // namespace grapplon::bench
