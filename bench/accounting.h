// The soak's accounting: what the roster's counts must be after a run, given what each
// scripted caller saw. A match's result is written to both records under one lock once
// the pin has fallen, before the pin is shown; a caller who saw the pin line knows its
// match is counted, and a door killed between the caller's last move and that line may
// or may not have written it (with either result, unless the caller forfeited), but only
// ever both sides or neither.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace grapplon::bench {

struct Tally {
  int wins = 0;
  int losses = 0;
  bool operator==(const Tally&) const = default;
};

// Wins and losses of every record, by record number.
using Tallies = std::map<int, Tally>;

struct Match {
  int caller;    // the caller's own record
  int opponent;  // the opponent's record
  bool callerWon;
  // An uncertain match whose result the caller never saw: written either way, or not.
  bool eitherWay = false;
};

struct Accounting {
  bool exact = false;
  int uncertainCounted = 0;           // how many of the uncertain matches the roster shows
  std::vector<std::string> problems;  // what does not add up, record by record
};

// `after` must be `before` plus every match of `counted` on both its records, plus each
// match of `uncertain` on both its records (with its result, or with either when it is
// `eitherWay`) or on neither. A record may be new in
// `after` (from zero) but none may vanish.
Accounting checkAccounting(const Tallies& before, const Tallies& after, const std::vector<Match>& counted,
                           const std::vector<Match>& uncertain);

}  // namespace grapplon::bench
