// The two catalogues of the match: the ten holds and throws with their chances, damages
// and commentary for either side, and the six illegal objects. Pure data and lookups;
// nothing here touches the screen.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace grapplon::game {

// Who makes the move: the caller on line, or the opponent played from its script.
enum class Side { caller, opponent };

struct MoveSpec {
  std::string_view name;  // as the move menu shows it
  int threshold;          // connects when the roll (1-10) is below it; 0 = always, no roll
  int damage;
  std::string_view listedName = {};  // as wrestler creation lists it, where that differs
};

// Indexed by move number - 1. The move numbers 1-10 are stored in the roster's
// scriptMoves, so the order is part of the file format.
inline constexpr std::array<MoveSpec, 10> moveCatalogue{{
    {"Tasmanian Toe Hold", 10, 2},
    {"Jaw Jacker", 9, 3},
    {"Clothes Line", 8, 4},
    {"Drop Kick", 7, 5},
    {"Atomic Pile Driver", 6, 6},
    {"Jump Off Top Rope", 5, 7, "Jump off Top Rope"},
    {"Camel", 4, 8},
    {"Sleeper", 3, 9},
    {"Full Nelson", 2, 10},
    {"Leg Lock", 0, 1},
}};
static_assert(moveCatalogue.size() == 10, "the move menu offers exactly ten moves");

inline constexpr int kMoveCount = 10;
inline constexpr int kLegLock = 10;

// The chance in percent that a move or an object with this threshold connects: the
// roll of 1-10 lies below it in (threshold - 1) of ten cases; a move of threshold 0
// always connects.
constexpr int connectPercent(int threshold) { return threshold == 0 ? 100 : (threshold - 1) * 10; }

constexpr bool isMove(int n) { return n >= 1 && n <= kMoveCount; }
constexpr const MoveSpec& moveSpec(int n) { return moveCatalogue[static_cast<size_t>(n - 1)]; }

struct ObjectSpec {
  std::string_view name;  // as the commentator names it in the match
  int threshold;          // connects when the roll (1-10) is below it
  int damage;
  std::string_view listedName = {};  // as wrestler creation lists it, where that differs
};

// Indexed by illegalObject - 1, the code stored in the roster record: keep the order.
inline constexpr std::array<ObjectSpec, 6> objectCatalogue{{
    {"Brass Knuckles", 10, 2, "Brass Knuckle"},
    {"Powder", 9, 3},
    {"Chair", 3, 9},
    {"Acid", 2, 10},
    {"Club", 8, 4},
    {"Chain", 7, 5},
}};
static_assert(objectCatalogue.size() == 6, "creation offers exactly six illegal objects");
inline constexpr int kObjectCount = static_cast<int>(objectCatalogue.size());

constexpr bool isObject(int code) { return code >= 1 && code <= kObjectCount; }
// The object's name; a stored code outside the catalogue is called "something".
std::string_view objectName(int code);
// Whether the object connects with this roll; an unknown code never does.
bool objectConnects(int code, int roll);
int objectDamage(int code);

// The announcer's (row 1) and the commentator's (row 2) line for a move of `side`,
// hit or miss, with the attacker's and defender's ring names filled in.
struct MoveLines {
  std::string announcer;
  std::string commentator;
};
MoveLines moveLines(Side side, int move, bool hit, std::string_view attacker, std::string_view defender);

}  // namespace grapplon::game
