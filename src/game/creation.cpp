// Wrestler creation: the fixed run of questions a caller without a wrestler answers
// (name, alignment, two phrases, illegal object, the ten-move script and the two trigger
// levels), and the finished record appended to the roster as the caller's own.
#include "game/creation.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/prompts.h"
#include "platform/text.h"
#include "dropfiles/numbers.h"
#include "game/moves.h"
#include "platform/colours.h"
#include "roster/player_file.h"

namespace grapplon::game {

namespace {

constexpr size_t kOwnerWidth = 30;
constexpr size_t kNameWidth = 50;
constexpr size_t kPhraseWidth = 30;
constexpr int kMoveRow = 19;

// A row of the object or the move table: the number in mark-up, the name as creation
// lists it, the chance to connect ending in column `percentEnd` and the damage ending in
// column `damageEnd` (columns of the text with its mark-up).
template <typename Entry>
std::string tableRow(size_t number, const Entry& entry, size_t percentEnd, size_t damageEnd) {
  std::string row = " [^" + std::to_string(number) + "^] ";
  row += entry.listedName.empty() ? entry.name : entry.listedName;
  const std::string percent = std::to_string(connectPercent(entry.threshold)) + "%";
  row.resize(percentEnd - percent.size(), ' ');
  row += percent;
  const std::string damage = std::to_string(entry.damage);
  row.resize(damageEnd - damage.size(), ' ');
  return row + damage;
}

template <typename Catalogue>
void showTable(door::DoorContext& ctx, const Catalogue& catalogue, size_t percentEnd, size_t damageEnd) {
  for (size_t k = 0; k < catalogue.size(); ++k)
    display::showLine(ctx, tableRow(k + 1, catalogue[k], percentEnd, damageEnd), pc::kCyan);
}

constexpr std::array<const char*, 10> kOrdinals = {"1st", "2nd", "3rd", "4th", "5th",
                                                   "6th", "7th", "8th", "9th", "10th"};

// The number of an answer, by the door's decimal reading (a fraction is accepted).
double answerNumber(std::string_view text) { return dropfiles::readDecimal(text); }

// The whole number nearest to `value`, halves to the even neighbour (the door never
// changes the rounding mode from round-to-nearest-even). Only for values in range.
int16_t wholeNumber(double value) { return static_cast<int16_t>(std::nearbyint(value)); }

// A number answer for a range lo..hi: the number as typed may not lie below lo, and the
// whole number it is stored as may not lie above hi. So 0.9 is refused for 1..10 while
// 10.4 is taken as 10, and no answer ever stores a value outside the range.
bool inRange(double value, int lo, int hi) {
  if (!(value >= lo) || !(value < hi + 1.0)) return false;
  return wholeNumber(value) <= hi;
}

// True when `value` rounds to a whole number that fits a 16-bit field.
bool fitsField(double value) {
  return value >= std::numeric_limits<int16_t>::min() - 0.5 &&
         value < std::numeric_limits<int16_t>::max() + 0.5;
}

std::string cut(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

void clear(door::DoorContext& ctx) { display::clearScreen(ctx, pc::kBlack); }

// Asks `ask` (which returns the answer) until the answer's number lies in lo..hi;
// returns it rounded.
template <typename Ask>
int16_t askInRange(int lo, int hi, Ask ask) {
  for (;;) {
    double n = answerNumber(ask().text);
    if (inRange(n, lo, hi)) return wholeNumber(n);
  }
}

}  // namespace

void createWrestler(door::DoorContext& ctx, RosterState& state) {
  roster::PlayerFile file = roster::PlayerFile::open(ctx.file(roster::kRosterFileName));
  state.currentRecordNo = 0;
  display::newLines(ctx, 2);

  roster::WrestlerRecord& r = state.current;
  r = roster::freshRecord();
  r.ownerName = cut(ctx.session.UserName, kOwnerWidth);

  // A wrestler always has a name: an empty or all-blank answer is asked again (the
  // time-out's "-1" is a name like any other).
  for (;;) {
    clear(ctx);
    display::showLine(ctx, " What do you want to call Yourself? ", pc::kLightRed, display::LineEnd::none);
    const std::string name = door::askLine(ctx).text;
    if (name.find_first_not_of(' ') != std::string::npos) {
      r.wrestlerName = cut(name, kNameWidth);
      break;
    }
  }

  clear(ctx);
  r.wins = r.losses = r.score = roster::freshRecord().wins;

  // Any alignment is stored as typed; only a number too large for the field is asked
  // for again.
  for (;;) {
    display::showLine(ctx, " [1] Evil", pc::kYellow);
    display::showLine(ctx, " [2] Good", pc::kYellow);
    display::newLines(ctx, 1);
    display::showLine(ctx, " Indicate the NUMBER of the alignment you wish to have: ", pc::kLightBlue,
                      display::LineEnd::none);
    double n = answerNumber(door::askLine(ctx).text);
    if (fitsField(n)) {
      r.alignment = wholeNumber(n);
      break;
    }
  }

  clear(ctx);
  display::showLine(ctx,
                    "In 30 letters or less, indicate what you wish to say to the crowd :", pc::kLightCyan);
  r.crowdPhrase = cut(door::askLine(ctx).text, kPhraseWidth);
  display::showLine(
      ctx, "In 30 letters or less, indicate what you wish to say to your opponent :", pc::kLightCyan);
  r.opponentPhrase = cut(door::askLine(ctx).text, kPhraseWidth);

  clear(ctx);
  r.illegalObject = askInRange(1, kObjectCount, [&] {
    display::showLine(ctx, "Please Select an 'illegal object' to use in the ring...", pc::kLightRed);
    display::newLines(ctx, 1);
    display::showLine(ctx, "        Object           Probability of Hit           Damage", pc::kYellow);
    display::showLine(ctx, std::string(76, '-'), pc::kDarkGrey);
    display::newLines(ctx, 1);
    showTable(ctx, objectCatalogue, 33, 58);
    display::newLines(ctx, 1);
    return door::askKey(ctx);
  });

  // The script: one wrong move and every move is asked again from the first.
  for (bool complete = false; !complete;) {
    clear(ctx);
    display::showLine(ctx, "        Next you will begin your 'script' commands.  When you're not Online,",
                      pc::kCyan);
    display::showLine(ctx, " Your scripts will will be playing your character against an online opponent!",
                      pc::kCyan);
    display::showLine(ctx, " First you will be asked to input the moves you want to make, when you want",
                      pc::kCyan);
    display::showLine(ctx, " to rest and when you want to use your 'illegal object'.", pc::kCyan);
    display::newLines(ctx, 1);
    display::showLine(ctx, "     Move                     Percent to Connect           Damage Points",
                      pc::kLightRed);
    showTable(ctx, moveCatalogue, 35, 64);
    display::newLines(ctx, 1);
    complete = true;
    for (size_t k = 0; k < kOrdinals.size(); ++k) {
      display::displayText(ctx, std::string("Enter ") + kOrdinals[k] + " Move You Want To Make : ",
                           {.foreground = pc::kLightRed, .row = kMoveRow, .column = 1, .markup = true});
      const door::Answer move = door::askLine(ctx);
      display::clearToEol(ctx, {.row = kMoveRow, .column = 1});
      double m = answerNumber(move.text);
      if (!inRange(m, 1, kMoveCount)) {
        complete = false;
        break;
      }
      r.scriptMoves[k] = wholeNumber(m);
    }
  }

  r.objectTurn = askInRange(1, 80, [&] {
    clear(ctx);
    display::showLine(ctx, "Using a Number from 1 to 80, at what time do you want to use your Illegal",
                      pc::kCyan);
    display::showLine(ctx, "Object :", pc::kCyan, display::LineEnd::none);
    return door::askLine(ctx);
  });

  clear(ctx);
  r.restTurn = askInRange(1, 80, [&] {
    display::showLine(ctx, "Using a Number from 1 to 80, at what time do you want to jump out of the",
                      pc::kCyan);
    display::showLine(ctx, "ring and rest :", pc::kCyan, display::LineEnd::none);
    return door::askLine(ctx);
  });

  clear(ctx);
  // The same caller may have been creating a wrestler on another node at the same time
  // (a BBS that lets one caller on twice): the owner is looked up again as the record
  // goes in, and the wrestler already there is the caller's, not a second one.
  const roster::PlayerFile::Created created = file.appendForOwner(r);
  state.currentRecordNo = created.recordNo;
  state.playerRecordNo = created.recordNo;
  if (!created.appended) {
    state.current = file.readRecord(created.recordNo);
    display::showLine(ctx, kAlreadyCreated, pc::kLightRed);
    display::showLine(ctx, " " + display::literalText(platform::withoutTrailingBlanks(state.current.wrestlerName)),
                      pc::kYellow);
    door::pressEnter(ctx);
  }
  file.close();
}

}  // namespace grapplon::game
