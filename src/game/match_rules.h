// The rules of a match as plain functions of the match state and the rolls: the chance
// roll, a move's resolution, the rest, the winner, the opponent number typed at the list
// and the texts that stand for strengths. The screens turn their results into output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_context.h"
#include "game/moves.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "roster/player_file.h"

namespace grapplon::game {

inline constexpr int16_t kFullStrength = 80;
inline constexpr int16_t kRestGain = 10;
inline constexpr int kCallerBarRow = 18;
inline constexpr int kOpponentBarRow = 20;

// A whole number 1-10, each equally likely: the whole part of r x 10, with 10 for 0.
int rollOneToTen(platform::RandomSource& rng);
// Reseeds from the time of day: seconds since midnight with their fraction.
void reseedFromClock(platform::RandomSource& rng, const platform::Clock& clock);
void reseedFromClock(GameContext& g);
int rollOneToTen(GameContext& g);

// Whether a move of `side` reseeds before its roll: every rolled move does, except the
// caller's Tasmanian Toe Hold, which rolls on. The Leg Lock neither reseeds nor rolls.
bool reseedsBeforeRoll(Side side, int move);
bool needsRoll(int move);

// What one move did.
struct MoveResolution {
  bool hit = false;
  int damage = 0;       // strength taken from the defender (0 on a miss)
  int barRow = 0;       // the defender's bar: 18 for the caller, 20 for the opponent
  int clearColumn = 0;  // the bar is cleared from here on: new strength - damage
  MoveLines lines;      // for rows 1 and 2
};

// Resolves move 1-10 of `side` with `roll` (ignored for the Leg Lock): lowers the
// defender's strength on a hit, with nothing to hold it at 0.
MoveResolution applyMove(MatchState& m, Side side, int move, int roll, std::string_view callerName,
                         std::string_view opponentName);

// The rest out of the ring: 10 back, never above full strength.
int16_t restedStrength(int16_t strength);

// The bar under each strength line: 80 blocks in three colour bands, with mark-up.
std::string ropeBar();

// The caller's outcome and the opponent's, by the strengths at the end of the match.
roster::Outcome callerOutcome(const MatchState& m);
roster::Outcome opponentOutcome(const MatchState& m);

// A number read from typed text as the door reads numbers: leading blanks skipped, an
// optional sign, digits with an optional decimal point and exponent, stopping at the
// first character that cannot continue; no digits give 0. Rounded to the nearest whole
// number, halves to the even neighbour. Values beyond the int range give nullopt.
std::optional<long long> readWholeNumber(std::string_view text);

// The record number chosen at the opponent list, or nullopt when the answer is refused
// (below 1, above `count`, or the caller's own record).
std::optional<int> chosenOpponent(std::string_view answer, int count, int playerRecordNo);

// A stored text field at its full width: cut or filled with blanks.
std::string asStored(std::string_view text, size_t width);

}  // namespace grapplon::game
