// Setting up a match: the opponent list paged by record number, the typed choice, the
// introduction of both wrestlers to the crowd and the match screen itself.
#include "game/match_setup.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/prompts.h"
#include "dropfiles/numbers.h"
#include "game/crowd.h"
#include "game/match_output.h"
#include "game/match_rules.h"
#include "game/moves.h"
#include "platform/colours.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace grapplon::game {

namespace {

constexpr int kListPage = 18;  // record numbers per page of the opponent list
constexpr size_t kOwnerWidth = 30;
constexpr size_t kNameWidth = 50;
constexpr size_t kPhraseWidth = 30;

// An entry of the move menu: its number and name in mark-up.
std::string menuEntry(int number, std::string_view name) {
  return "[}" + std::to_string(number) + "}] `" + std::string(name) + "`";
}

// Two entries in a row of the move menu, the second from column 33 of the marked-up text.
std::string menuRow(int left, std::string_view leftName, int right, std::string_view rightName) {
  std::string row = " " + menuEntry(left, leftName);
  row.resize(32, ' ');
  return row + menuEntry(right, rightName);
}

// Rows 8-14 of the match screen: the ten moves of the catalogue two to a row, then the
// rest, the illegal object and the way out.
std::vector<std::string> moveMenu() {
  std::vector<std::string> rows;
  for (int n = 1; n < kMoveCount; n += 2)
    rows.push_back(menuRow(n, moveSpec(n).name, n + 1, moveSpec(n + 1).name));
  rows.push_back(menuRow(11, "Rest", 12, "Use Illegal Weapon"));
  rows.push_back(" " + menuEntry(13, "Quit Back to Main Menu"));
  return rows;
}

void introduce(GameContext& g, const std::string& ringName, std::string_view remark, int recordNo) {
  display::clearScreen(g.door, pc::kBlack);
  matchLine(g, 1, "Announcer : }Here Comes " + ringName + "}", pc::kDarkGrey);
  matchLine(g, 2, remark, pc::kDarkGrey);
  const roster::WrestlerRecord& record = readMatchRecord(g, recordNo);
  const int alignment = record.alignment;
  matchLine(g, 3, ringName + ":}" + display::literalText(asStored(record.crowdPhrase, kPhraseWidth)) + "}",
            pc::kDarkGrey);
  crowdReaction(g, alignment);
  door::pressEnter(g.door);
}

}  // namespace

Screen chooseOpponent(GameContext& g) {
  g.match = MatchState{};
  display::clearScreen(g.door, pc::kBlack);
  display::showLine(g.door, " Please Select The NUMBER of the Opponent You Wish To Wrestle....",
                    pc::kLightCyan);
  display::newLines(g.door, 1);

  g.rosterFile.reset();
  g.rosterFile.emplace(roster::PlayerFile::open(g.door.file(roster::kRosterFileName)));
  // The list is read a page at a time (the roster is not locked while the caller reads
  // a page). Every whole record has its number; empty slots are not listed and do not
  // count on a page, so a sparse roster's holes cost nothing; a last record cut short is
  // the end of the file and is neither listed nor offered.
  int page = 1;
  int next = 1;
  for (;;) {
    const size_t room = static_cast<size_t>(kListPage + 1 - page);
    std::vector<std::pair<int, std::string>> entries;
    roster::RecordBytes last{};
    next = g.rosterFile->scan(next, [&](int n, const unsigned char* bytes) {
      if (roster::isEmptySlot(bytes)) return true;
      std::copy_n(bytes, roster::kRecordSize, last.begin());
      entries.emplace_back(n, std::string(reinterpret_cast<const char*>(bytes) + kOwnerWidth, kNameWidth));
      return entries.size() < room;
    });
    if (!entries.empty()) g.roster.current = roster::decode(last);
    for (const auto& [n, name] : entries) {
      if (n != g.roster.playerRecordNo) {
        display::showLine(g.door, "[^" + dropfiles::decimalTextWithBlank(n) + "^]" + display::literalText(name),
                          pc::kCyan);
      }
      if (++page == kListPage + 1) {
        door::pressEnter(g.door);
        display::clearScreen(g.door, pc::kBlack);
        page = 1;
      }
    }
    if (entries.size() < room) break;
  }
  g.listedCount = next - 1;
  // The league's wrestlers follow, numbered on, each with its board's tag, on the same
  // pages of eighteen lines.
  g.league = league::loadLeagueView(g.door.gameDir);
  if (g.league && !g.league->opponents.empty()) {
    auto nextLine = [&] {
      if (++page == kListPage + 1) {
        door::pressEnter(g.door);
        display::clearScreen(g.door, pc::kBlack);
        page = 1;
      }
    };
    display::showLine(g.door, " League wrestlers", pc::kYellow);
    nextLine();
    int n = g.listedCount;
    for (const league::LeagueOpponent& o : g.league->opponents) {
      const roster::WrestlerRecord r = roster::decode(o.image);
      display::showLine(
          g.door,
          "[^" + dropfiles::decimalTextWithBlank(++n) + "^]" + display::literalText(asStored(r.wrestlerName, kNameWidth)),
          pc::kCyan, display::LineEnd::none);
      // The tag is shown as it is: its braces are not mark-up.
      display::displayText(g.door, "{" + o.tag + "}", {.foreground = pc::kLightMagenta, .newLine = true});
      nextLine();
    }
  }
  return Screen::askOpponentNumber;
}

Screen askOpponentNumber(GameContext& g) {
  display::showLine(g.door, " Enter the NUMBER of the Opponent You Wish to Wrestle : ", pc::kLightRed,
                    display::LineEnd::none);
  const door::Answer answer = door::askLine(g.door);
  const int leagueCount = g.league ? static_cast<int>(g.league->opponents.size()) : 0;
  std::optional<int> chosen =
      chosenOpponent(answer.text, g.listedCount + leagueCount, g.roster.playerRecordNo);
  if (!chosen) return Screen::chooseOpponent;
  g.remoteOpponent.reset();
  if (*chosen > g.listedCount)
    g.remoteOpponent = g.league->opponents[static_cast<size_t>(*chosen - g.listedCount - 1)];
  else if (roster::isEmptySlot(roster::encode(readMatchRecord(g, *chosen))))
    return Screen::chooseOpponent;
  g.roster.opponentRecordNo = *chosen;
  g.opponentRingName =
      display::literalText(platform::withoutTrailingBlanks(readMatchRecord(g, *chosen).wrestlerName));
  g.callerRingName =
      display::literalText(platform::withoutTrailingBlanks(readMatchRecord(g, g.roster.playerRecordNo).wrestlerName));
  door::pressEnter(g.door);
  return Screen::introduceWrestlers;
}

Screen introduceWrestlers(GameContext& g) {
  introduce(g, g.callerRingName, "Commentator : } Man is he UGLY! }", g.roster.playerRecordNo);
  introduce(g, g.opponentRingName, "Commentator : } Man is he HUGE! }", g.roster.opponentRecordNo);
  return Screen::drawMatchScreen;
}

Screen drawMatchScreen(GameContext& g) {
  const std::string rule(77, '-');
  const std::string bar = ropeBar();
  display::clearScreen(g.door, pc::kBlack);
  matchLine(g, 1, "Announcer :", pc::kDarkGrey);
  matchLine(g, 2, "Commentator :", pc::kDarkGrey);
  const roster::WrestlerRecord& caller = readMatchRecord(g, g.roster.playerRecordNo);
  matchLine(g, 4, g.callerRingName + ":}" + display::literalText(asStored(caller.opponentPhrase, kPhraseWidth)) + "}",
            pc::kMagenta);
  const roster::WrestlerRecord& opponent = readMatchRecord(g, g.roster.opponentRecordNo);
  matchLine(g, 5, g.opponentRingName + ":}" + display::literalText(asStored(opponent.opponentPhrase, kPhraseWidth)) + "}",
            pc::kMagenta);
  matchLine(g, 6, rule, pc::kDarkGrey);
  matchLine(g, 7, " Move Selections : ", pc::kCyan);
  int row = 8;
  for (const std::string& line : moveMenu()) matchLine(g, row++, line, pc::kDarkGrey);
  matchLine(g, 15, rule, pc::kDarkGrey);

  display::displayText(g.door, strengthLabel(g.callerRingName),
                       {.foreground = pc::kLightMagenta, .row = 17, .column = 1, .markup = true});
  showStrength(g, 17, g.match.callerStrength);
  display::displayText(g.door, bar,
                       {.foreground = pc::kLightRed, .row = kCallerBarRow, .column = 1, .markup = true});
  display::displayText(g.door, strengthLabel(g.opponentRingName),
                       {.foreground = pc::kLightMagenta, .row = 19, .column = 1, .markup = true});
  showStrength(g, 19, g.match.opponentStrength);
  display::displayText(g.door, bar,
                       {.foreground = pc::kLightRed, .row = kOpponentBarRow, .column = 1, .markup = true});
  return Screen::callerTurn;
}

}  // namespace grapplon::game
