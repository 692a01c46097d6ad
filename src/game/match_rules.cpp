// The match rules without any output: rolls, move resolution, rest, outcome, the typed
// opponent number and the strength and bar texts.
#include "game/match_rules.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "dropfiles/numbers.h"
#include "platform/cp437.h"

namespace grapplon::game {

// A source value of 0.37 rolls 3 and 0.04 rolls 10; a value of 1.2 falls back to 0 below and so
// also rolls 10.
int rollOneToTen(platform::RandomSource& rng) {
  double r = rng.next();
  int x = static_cast<int>(std::floor(r * 10.0));
  // A source outside [0, 1) must not produce a roll outside 1-10.
  if (x < 0 || x > 9) x = 0;
  // Ten misses every rolled move, because a hit needs a roll below the threshold and no threshold
  // exceeds 10.
  return x == 0 ? 10 : x;
}

void reseedFromClock(platform::RandomSource& rng, const platform::Clock& clock) {
  rng.reseed(clock.now().secondsSinceMidnight());
}

void reseedFromClock(GameContext& g) { reseedFromClock(g.rng, g.door.clock); }
int rollOneToTen(GameContext& g) { return rollOneToTen(g.rng); }

// The range check must come first, since moveSpec indexes the catalogue unchecked.
bool needsRoll(int move) { return isMove(move) && moveSpec(move).threshold > 0; }

bool reseedsBeforeRoll(Side side, int move) {
  return needsRoll(move) && !(side == Side::caller && move == 1);
}

MoveResolution applyMove(MatchState& m, Side side, int move, int roll, std::string_view callerName,
                         std::string_view opponentName) {
  MoveResolution res;
  // An unknown number leaves both strengths untouched and returns a miss with no bar row and no
  // lines.
  if (!isMove(move)) return res;
  const MoveSpec& entry = moveSpec(move);
  const bool callerAttacks = side == Side::caller;
  // A reference into the match state, so the subtraction below lowers the strength of the match
  // itself.
  int16_t& defender = callerAttacks ? m.opponentStrength : m.callerStrength;
  res.barRow = callerAttacks ? kOpponentBarRow : kCallerBarRow;
  res.hit = !needsRoll(move) || roll < entry.threshold;
  if (res.hit) {
    res.damage = entry.damage;
    defender = static_cast<int16_t>(defender - entry.damage);
    // The strength is already lowered here, so the damage counts twice: a Drop Kick (5) against 80
    // leaves 75 and clears from 70.
    res.clearColumn = defender - entry.damage;
  }
  std::string_view attacker = callerAttacks ? callerName : opponentName;
  std::string_view victim = callerAttacks ? opponentName : callerName;
  res.lines = moveLines(side, move, res.hit, attacker, victim);
  return res;
}

int16_t restedStrength(int16_t strength) {
  // 40 becomes 50, while 75 reaches 85 and is held at 80.
  int s = strength + kRestGain;
  return static_cast<int16_t>(s > kFullStrength ? kFullStrength : s);
}

std::string ropeBar() {
  using platform::cp437::kFullBlock;
  // The three bands, 28 + 22 + 30 blocks, must add up to kFullStrength for one block to stand for
  // one point.
  return "^" + std::string(28, kFullBlock) + "^" + "{" + std::string(22, kFullBlock) + "{" + "`" +
         std::string(30, kFullBlock) + "`";
}

roster::Outcome callerOutcome(const MatchState& m) {
  if (m.opponentStrength < m.callerStrength) return roster::Outcome::win;
  if (m.callerStrength < m.opponentStrength) return roster::Outcome::loss;
  return roster::Outcome::even;
}

// Mirrors callerOutcome with the sides swapped, so a win here always pairs with a loss there;
// change both together.
roster::Outcome opponentOutcome(const MatchState& m) {
  if (m.callerStrength < m.opponentStrength) return roster::Outcome::win;
  if (m.opponentStrength < m.callerStrength) return roster::Outcome::loss;
  return roster::Outcome::even;
}

std::optional<long long> readWholeNumber(std::string_view text) {
  const double rounded = std::nearbyint(dropfiles::readDecimal(text));  // halves to even
  // The check must precede the cast, because converting a NaN or an out-of-range double to an
  // integer is undefined.
  if (!std::isfinite(rounded) || rounded > static_cast<double>(std::numeric_limits<int>::max()) ||
      rounded < static_cast<double>(std::numeric_limits<int>::min())) {
    return std::nullopt;
  }
  return static_cast<long long>(rounded);
}

std::optional<int> chosenOpponent(std::string_view answer, int count, int playerRecordNo) {
  std::optional<long long> n = readWholeNumber(answer);
  // Rounding comes before the range check: 0.5 becomes 0 and is refused, while 1.5 becomes 2.
  if (!n || *n < 1 || *n > count || *n == playerRecordNo) return std::nullopt;
  return static_cast<int>(*n);
}

// At width 5, "Bob" gains two blanks and "Crusher" becomes "Crush".
std::string asStored(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

}  // namespace grapplon::game
