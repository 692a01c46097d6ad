// The small pieces every match screen writes with: commentary lines, the strength
// numbers, and the record read from the roster held open for the match.
#pragma once

#include <string>
#include <string_view>

#include "game/game_context.h"
#include "platform/colours.h"

namespace grapplon::game {

// A line of the announcer (row 1) or the commentator (row 2), and the rest of the
// match's rows: colour, column 1, a line break, mark-up on. A line longer than the 80
// columns (long ring names) is cut to them, so it never wraps onto the row below.
void matchLine(GameContext& g, int row, std::string_view text, int colour = pc::kLightRed);
// `text` (with mark-up) cut to at most `columns` characters as shown; a closing marker
// at its end stays.
std::string fitColumns(std::string_view text, size_t columns);
// "<ring name> is at Strength Level " with the name cut so that the label ends before
// column 52, where the strength number stands.
std::string strengthLabel(std::string_view ringName);
// Clears rows 1 and 2, where the announcer and the commentator speak.
void clearCommentary(GameContext& g);
// The strength number of row 17 (caller) or 19 (opponent), from column 52.
void showStrength(GameContext& g, int row, int strength);
// The current record, read again from the roster held open for the match.
const roster::WrestlerRecord& readMatchRecord(GameContext& g, int recordNo);

}  // namespace grapplon::game
