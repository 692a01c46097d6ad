// The commentary of the ten moves and the object lookups. In the line templates byte 1
// stands for the attacker's ring name and byte 2 for the defender's.
#include "game/moves.h"

namespace grapplon::game {

namespace {

// These values must match the \x01 and \x02 escapes in the templates. A hex escape swallows every
// hex digit that follows it, so a placeholder there needs a blank or the end of the literal after
// it, as all of them have now; "\x01a" would be read as one different character.
constexpr char kAttacker = '\x01';
constexpr char kDefender = '\x02';

// The fields are filled by position in the table below, so their order must stay in step with its
// rows: hit lines first, then miss lines, the announcer before the commentator in each pair.
struct MoveTexts {
  std::string_view hitAnnouncer, hitCommentator, missAnnouncer, missCommentator;
};

// The caller's lines, move by move. The Leg Lock never misses, so it has no miss lines.
constexpr std::array<MoveTexts, 10> kCallerTexts{{
    {"Announcer : \x01 puts his Opponent in a Tasmanian Toe Hold!",
     "Commentator : \x02 Will have to get a new pair of shoes!", "Announcer : \x01 MISSES with his Toe Hold.",
     "Commentator : \x02 got lucky this time Mean Dorvo!"},
    {"Announcer : \x01 really jacked his jaws!", "Commentator : \x02 is gonna need braces!",
     "Announcer : \x01 tried a jaw jacker.", "Commentator : \x01 needs glasses!"},
    {"Announcer : What a Clothes Line by \x01", "Commentator : \x02 was left out to dry!",
     "Announcer : \x01 Misses the clothes line.", "Commentator : I don't want \x01 to do my laundry!"},
    {"Announcer : A flying Drop Kick by \x01 !", "Commentator : \x01 was cruising at 32000ft!",
     "Announcer : \x01 falls on his butt trying a drop kick.",
     "Commentator : First time I've heard of someone kicking their own butt !"},
    {"Announcer : What an Atomic Pile Driver by \x01 !",
     "Commentator : They'll be radiation left for years Mean Dorvo!",
     "Announcer : \x01 got a dud with an Atomic Pile Driver.", "Commentator : He has a half-life of 0!"},
    {"Announcer : \x01 hits with a jump off the 3rd rope!",
     "Commentator : If \x01 was any higher he'd need pilots license!",
     "Announcer : \x01 misses with a jump off the top rope.",
     "Commentator : He needs to grounded if you ask me!"},
    {"Announcer : \x01 gets 'em in a camel hold.", "Commentator : \x02 certainly has two (l)umps now!",
     "Announcer : \x01 can't get the camel hold to work.",
     "Commentator : \x01 won't be going to Saudi Arabia!"},
    {"Announcer : \x01 gets him in a sleeper hold.", "Commentator : \x01 should be working for sominex.",
     "Announcer : \x01 can't get a sleeper hold on him.",
     "Commentator : \x01 maybe needs a bottle of Tylenol?"},
    {"Announcer : \x01 gets him in a Full Nelson.",
     "Commentator : \x01 He ain't gonna be able to get out of this one.",
     "Announcer : \x01 can't get the full nelson locked on to him.",
     "Commentator : \x01 needs to go back to school.."},
    {"Announcer : \x01 has 'em a beautiful leg lock.", "Commentator : \x02 is gonna need a pair of crutches!",
     "", ""},
}};

// Names one field of MoveTexts, so that a variant can replace a single line of a move and leave
// its other three shared; callerPiece maps each value to its field.
enum class Piece { hitAnnouncer, hitCommentator, missAnnouncer, missCommentator };

// One replaced line: the move number counts from 1, and the text is a full template that takes the
// same placeholder bytes as the caller's.
struct OpponentVariant {
  int move;
  Piece piece;
  std::string_view text;
};

// Where the opponent's commentary differs from the caller's.
constexpr std::array<OpponentVariant, 8> kOpponentVariants{{
    {2, Piece::hitAnnouncer, "Announcer : \x01 really jack his jaws!"},
    {4, Piece::hitCommentator, "Commentator : \x01 was cruising at 32000ft on that one!"},
    {5, Piece::hitCommentator, "Commentator : They'll be radiation left for years in the ring after that!"},
    {5, Piece::missAnnouncer, "Announcer : \x01 got a dud with the Atomic Pile Driver."},
    {5, Piece::missCommentator, "Commentator : He has a Half-Life of 0...."},
    {6, Piece::hitCommentator, "Commentator : If \x01 went any higher he'd need pilots license!"},
    {7, Piece::missCommentator, "Commentator : \x01 won't be going to Saudi Arabia"},
    {9, Piece::missCommentator, "Commentator : \x01 Needs to Go back to School..."},
}};

// Needs a move of 1-10, since the index is not checked here; moveLines refuses other numbers
// before it gets this far.
std::string_view callerPiece(int move, Piece piece) {
  const MoveTexts& t = kCallerTexts[static_cast<size_t>(move - 1)];
  switch (piece) {
    case Piece::hitAnnouncer:
      return t.hitAnnouncer;
    case Piece::hitCommentator:
      return t.hitCommentator;
    case Piece::missAnnouncer:
      return t.missAnnouncer;
    case Piece::missCommentator:
      return t.missCommentator;
  }
  // Reached only by a value outside the four enumerators; it gives the function a result on that
  // path too.
  return {};
}

// Looks for a variant first and falls back to the caller's text. For the opponent, a missed move 5
// takes both lines from the variants, a hit with move 2 replaces only the announcer's, and move 1
// uses the caller's lines throughout.
std::string_view piece(Side side, int move, Piece p) {
  if (side == Side::opponent) {
    for (const OpponentVariant& v : kOpponentVariants) {
      if (v.move == move && v.piece == p) return v.text;
    }
  }
  return callerPiece(move, p);
}

// Walks the template once and never rescans what it inserts, so a placeholder byte inside a ring
// name is copied as it stands and not expanded again.
std::string fillIn(std::string_view pattern, std::string_view attacker, std::string_view defender) {
  std::string out;
  // Enough for one use of each name; a template that repeats a name may still make the string
  // grow.
  out.reserve(pattern.size() + attacker.size() + defender.size());
  for (char c : pattern) {
    if (c == kAttacker) {
      out += attacker;
    } else if (c == kDefender) {
      out += defender;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view objectName(int code) {
  // The code comes from a stored record, so it is checked before it becomes an index.
  return isObject(code) ? objectCatalogue[static_cast<size_t>(code - 1)].name : std::string_view("something");
}

// The comparison is strict: the Chair, with threshold 3, connects on a roll of 1 or 2 only.
bool objectConnects(int code, int roll) {
  return isObject(code) && roll < objectCatalogue[static_cast<size_t>(code - 1)].threshold;
}

// An unknown code yields 0, so subtracting the result changes no strength.
int objectDamage(int code) {
  return isObject(code) ? objectCatalogue[static_cast<size_t>(code - 1)].damage : 0;
}

MoveLines moveLines(Side side, int move, bool hit, std::string_view attacker, std::string_view defender) {
  // Besides giving two empty lines for an unknown number, this guards the unchecked table index in
  // callerPiece.
  if (!isMove(move)) return {};
  // The miss texts of this move are empty, so a caller passing false would otherwise get two blank
  // lines.
  if (move == kLegLock) hit = true;
  // Both pieces follow the same flag, so the announcer and the commentator never disagree about
  // the result.
  Piece a = hit ? Piece::hitAnnouncer : Piece::missAnnouncer;
  Piece c = hit ? Piece::hitCommentator : Piece::missCommentator;
  // With attacker Rex, a hit by the caller's move 4 gives "Announcer : A flying Drop Kick by Rex
  // !".
  return {fillIn(piece(side, move, a), attacker, defender), fillIn(piece(side, move, c), attacker, defender)};
}

}  // namespace grapplon::game
