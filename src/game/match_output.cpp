// The small pieces every match screen writes with: commentary lines, the strength
// numbers, and the record read from the roster held open for the match.
#include "game/match_output.h"

#include "display/display.h"
#include "display/screen_helpers.h"
#include "dropfiles/numbers.h"
#include "game/match_rules.h"
#include "platform/colours.h"

namespace grapplon::game {

void matchLine(GameContext& g, int row, std::string_view text, int colour) {
  display::displayText(g.door, text,
                       {.foreground = colour, .row = row, .column = 1, .newLine = true, .markup = true});
}

void clearCommentary(GameContext& g) {
  display::clearToEol(g.door, 1, 1, pc::kBlack);
  display::clearToEol(g.door, 2, 1, pc::kBlack);
}

void showStrength(GameContext& g, int row, int strength) {
  display::clearToEol(g.door, row, 52, pc::kBlack);
  display::displayText(g.door, dropfiles::decimalTextWithBlank(strength),
                       {.row = row, .column = 52, .markup = true});
}

const roster::WrestlerRecord& readMatchRecord(GameContext& g, int recordNo) {
  // A league wrestler is played from the record its home board sent.
  if (g.remoteOpponent && recordNo == g.roster.opponentRecordNo) {
    g.roster.current = roster::decode(g.remoteOpponent->image);
    return g.roster.current;
  }
  if (!g.rosterFile || !g.rosterFile->isOpen()) {
    g.rosterFile.reset();
    g.rosterFile.emplace(roster::PlayerFile::open(g.door.file(roster::kRosterFileName)));
  }
  g.roster.current = g.rosterFile->readRecord(recordNo);
  return g.roster.current;
}

}  // namespace grapplon::game
