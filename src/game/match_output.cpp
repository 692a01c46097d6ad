// The small pieces every match screen writes with: commentary lines, the strength
// numbers, and the record read from the roster held open for the match.
#include "game/match_output.h"

#include "display/display.h"
#include "display/markup.h"
#include "display/screen_helpers.h"
#include "dropfiles/numbers.h"
#include "game/match_rules.h"
#include "platform/colours.h"

namespace grapplon::game {

namespace {
constexpr size_t kScreenColumns = 80;
constexpr int kStrengthColumn = 52;
constexpr std::string_view kStrengthWords = " is at Strength Level ";

// Measured by rendering, so mark-up characters that do not print take up no columns.
size_t shownLength(std::string_view text) {
  return display::renderMarkup(text, {.markup = true}, false).plain.size();
}

bool isMarker(char c) { return std::string_view("@^|{}~`").find(c) != std::string_view::npos; }
}  // namespace

// Drops characters from the end until the text fits. A closing marker is set aside first and put
// back, so the cut falls on the words before it. The length is measured anew after each drop,
// because losing a mark-up character can change what is shown.
std::string fitColumns(std::string_view text, size_t columns) {
  if (shownLength(text) <= columns) return std::string(text);
  std::string body(text), tail;
  if (!body.empty() && isMarker(body.back())) {
    tail.assign(1, body.back());
    body.pop_back();
  }
  while (!body.empty() && shownLength(body + tail) > columns) body.pop_back();
  return body + tail;
}

std::string strengthLabel(std::string_view ringName) {
  // 52 - 1 - 22 leaves 29 characters for the name, so the longest label ends in column 51, just
  // before the number.
  const size_t room = kStrengthColumn - 1 - kStrengthWords.size();
  return std::string(ringName.substr(0, room)) + std::string(kStrengthWords);
}

void matchLine(GameContext& g, int row, std::string_view text, int colour) {
  display::displayText(g.door, fitColumns(text, kScreenColumns),
                       {.foreground = colour, .row = row, .column = 1, .newLine = true, .markup = true});
}

void clearCommentary(GameContext& g) {
  display::clearToEol(g.door, {.row = 1, .column = 1});
  display::clearToEol(g.door, {.row = 2, .column = 1});
}

void showStrength(GameContext& g, int row, int strength) {
  // Without this, going from 80 to 5 would leave the old second digit standing.
  display::clearToEol(g.door, {.row = row, .column = 52});
  display::displayText(g.door, dropfiles::decimalTextWithBlank(strength),
                       {.row = row, .column = 52, .markup = true});
}

// The result refers to g.roster.current, so the next call overwrites it; copy what is needed
// before reading a second wrestler.
const roster::WrestlerRecord& readMatchRecord(GameContext& g, int recordNo) {
  // A league wrestler is played from the record its home board sent.
  if (g.remoteOpponent && recordNo == g.roster.opponentRecordNo) {
    g.roster.current = roster::decode(g.remoteOpponent->image);
    return g.roster.current;
  }
  if (!g.rosterFile || !g.rosterFile->isOpen()) {
    // Lets go of the old file object before the roster is opened again; emplace alone would open
    // the new one first.
    g.rosterFile.reset();
    g.rosterFile.emplace(roster::PlayerFile::open(g.door.file(roster::kRosterFileName)));
  }
  g.roster.current = g.rosterFile->readRecord(recordNo);
  return g.roster.current;
}

}  // namespace grapplon::game
