// The end of every match: the result added to both wrestlers' records on the roster,
// then the pin, the referee's count in large block digits and the winner.
#include "game/pin_result.h"

#include <array>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/prompts.h"
#include "game/match_output.h"
#include "game/match_rules.h"
#include "league/match_halves.h"
#include "platform/colours.h"
#include "platform/cp437.h"

namespace grapplon::game {

namespace {

// The box and block characters of the count, CP437.
constexpr unsigned char kBlank = 32;
constexpr unsigned char kDoubleVertical = 186;     // ║
constexpr unsigned char kDoubleTopRight = 187;     // ╗
constexpr unsigned char kDoubleBottomRight = 188;  // ╝
constexpr unsigned char kDoubleBottomLeft = 200;   // ╚
constexpr unsigned char kDoubleTopLeft = 201;      // ╔
constexpr unsigned char kDoubleHorizontal = 205;   // ═
constexpr unsigned char kBlock = static_cast<unsigned char>(platform::cp437::kFullBlock);

struct Run {
  int count;
  unsigned char ch;
};
// One line of a digit: up to five runs of one character, from the left.
using DigitLine = std::array<Run, 5>;

struct BigDigit {
  int colour;
  std::array<DigitLine, 6> lines;
};

constexpr std::array<BigDigit, 3> kCount{{
    {pc::kLightGreen,
     {{
         {{{1, kBlank}, {2, kBlock}, {1, kDoubleTopRight}}},
         {{{3, kBlock}, {1, kDoubleVertical}}},
         {{{1, kDoubleBottomLeft}, {2, kBlock}, {1, kDoubleVertical}}},
         {{{1, kBlank}, {2, kBlock}, {1, kDoubleVertical}}},
         {{{1, kBlank}, {2, kBlock}, {1, kDoubleVertical}}},
         {{{1, kBlank}, {1, kDoubleBottomLeft}, {1, kDoubleHorizontal}, {1, kDoubleBottomRight}}},
     }}},
    {pc::kYellow,
     {{
         {{{6, kBlank}, {6, kBlock}, {1, kDoubleTopRight}}},
         {{{6, kBlank}, {1, kDoubleBottomLeft}, {4, kDoubleHorizontal}, {2, kBlock}, {1, kDoubleTopRight}}},
         {{{7, kBlank}, {5, kBlock}, {1, kDoubleTopLeft}, {1, kDoubleBottomRight}}},
         {{{6, kBlank}, {2, kBlock}, {1, kDoubleTopLeft}, {3, kDoubleHorizontal}, {1, kDoubleBottomRight}}},
         {{{6, kBlank}, {7, kBlock}, {1, kDoubleTopRight}}},
         {{{6, kBlank}, {1, kDoubleBottomLeft}, {6, kDoubleHorizontal}, {1, kDoubleBottomRight}}},
     }}},
    {pc::kLightRed,
     {{
         {{{18, kBlank}, {6, kBlock}, {1, kDoubleTopRight}}},
         {{{18, kBlank}, {1, kDoubleBottomLeft}, {4, kDoubleHorizontal}, {2, kBlock}, {1, kDoubleTopRight}}},
         {{{19, kBlank}, {5, kBlock}, {1, kDoubleTopLeft}, {1, kDoubleBottomRight}}},
         {{{19, kBlank}, {1, kDoubleBottomLeft}, {3, kDoubleHorizontal}, {2, kBlock}, {1, kDoubleTopRight}}},
         {{{18, kBlank}, {6, kBlock}, {1, kDoubleTopLeft}, {1, kDoubleBottomRight}}},
         {{{18, kBlank}, {1, kDoubleBottomLeft}, {5, kDoubleHorizontal}, {1, kDoubleBottomRight}}},
     }}},
}};

// Seconds the referee waits after each digit.
constexpr std::array<double, 3> kCountPauses{3, 2, 1};

std::string lineText(const DigitLine& line) {
  std::string s;
  for (const Run& r : line) s.append(static_cast<size_t>(r.count), static_cast<char>(r.ch));
  return s;
}

}  // namespace

Screen pinCount(GameContext& g) {
  // The pin has fallen: the match is decided, and its result is on the roster before
  // the count is shown, so a caller who hangs up on the count or the winner's line
  // cannot take it back.
  const Screen next = recordMatch(g);
  const MatchState& m = g.match;
  const bool even = m.callerStrength == m.opponentStrength;
  const bool callerWins = m.opponentStrength < m.callerStrength;
  const std::string& winner = callerWins ? g.callerRingName : g.opponentRingName;
  const std::string& loser = callerWins ? g.opponentRingName : g.callerRingName;

  display::clearScreen(g.door, pc::kBlack);
  if (!even)
    matchLine(g, 1, "Announcer :}" + winner + " has " + loser + " shoulders Pinned!}", pc::kDarkGrey);
  matchLine(g, 2, "Commentator :} The Refs Counting....!}", pc::kDarkGrey);
  for (size_t d = 0; d < kCount.size(); ++d) {
    for (const DigitLine& line : kCount[d].lines) display::showLine(g.door, lineText(line), kCount[d].colour);
    door::pause(g.door, kCountPauses[d]);
  }
  door::pressEnter(g.door);

  display::clearScreen(g.door, pc::kBlack);
  if (!even) matchLine(g, 1, "Announcer :}" + winner + " has WON the Match!}", pc::kDarkGrey);
  door::pressEnter(g.door);
  return next;
}

Screen recordMatch(GameContext& g) {
  if (!g.rosterFile || !g.rosterFile->isOpen()) {
    g.rosterFile.reset();
    g.rosterFile.emplace(roster::PlayerFile::open(g.door.file(roster::kRosterFileName)));
  }
  if (g.remoteOpponent) {
    // Against a league wrestler: the other half goes to its home board, which alone
    // changes its counts; the caller's half is counted here at once.
    const league::HalfOutcome outcome = league::halfOutcomeOf(opponentOutcome(g.match));
    g.roster.current = league::recordLeagueMatch(
        g.door.gameDir, *g.rosterFile, g.roster.playerRecordNo, callerOutcome(g.match),
        {g.league->selfId, league::newMatchNumber(), g.remoteOpponent->board, g.remoteOpponent->id, outcome});
    g.remoteOpponent.reset();
    g.rosterFile->close();
    g.rosterFile.reset();
    return Screen::offerScoreboard;
  }
  // Both records are read, changed and written under one exclusive lock, so a result
  // another node records meanwhile for either wrestler is kept, and no other node ever
  // sees one side of this match counted without the other.
  g.roster.current = g.rosterFile->recordResults(g.roster.playerRecordNo, callerOutcome(g.match),
                                                 g.roster.opponentRecordNo, opponentOutcome(g.match));
  g.rosterFile->close();
  g.rosterFile.reset();
  return Screen::offerScoreboard;
}

}  // namespace grapplon::game
