// The scoreboard: scores.fmt written anew from the roster (name and score field of every
// wrestler, one line each), every wrestler ranked by score from what was written, then
// every wrestler's wins and losses in roster order. Both screens pause every 22 lines.
#include "roster/scoreboard.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/prompts.h"
#include "dropfiles/numbers.h"
#include "platform/files.h"
#include "roster/player_file.h"

namespace grapplon::roster {

namespace {

constexpr const char* kScoresFileName = "scores.fmt";
constexpr const char* kLineEnd = "\r\n";
constexpr size_t kNameWidth = 50;
constexpr size_t kScoreWidth = 4;
constexpr int kRowsPerPage = 22;

struct Entry {
  std::string name;
  int16_t score = 0;
};

// The score of a scores.fmt line: its characters 51-54, trailing blanks cut, by the
// door's decimal reading, rounded to a whole number. Four characters hold -999..9999.
int16_t scoreOfLine(std::string_view line) {
  std::string_view field =
      line.size() > kNameWidth ? line.substr(kNameWidth, kScoreWidth) : std::string_view{};
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return dropfiles::toInteger(dropfiles::readDecimal(field));
}

// Highest score first. The order this leaves among equal scores is part of what callers
// see, so the partition is kept exactly as it has always been: the low entry is swapped
// to the high end as the pivot, and the smaller side is sorted first. The larger side is
// taken by the loop rather than a second call, which keeps the depth small.
void quicksort(std::vector<Entry>& e, int lo, int hi) {
  while (lo < hi) {
    if (hi == lo + 1) {
      if (e[lo].score < e[hi].score) std::swap(e[lo], e[hi]);
      return;
    }
    std::swap(e[lo], e[hi]);
    const int16_t pivot = e[hi].score;
    int i = lo;
    int j = hi;
    do {
      i = lo;
      j = hi;
      while (i < j && e[i].score >= pivot) ++i;
      while (i < j && e[j].score <= pivot) --j;
      if (i < j) std::swap(e[i], e[j]);
    } while (i < j);
    std::swap(e[i], e[hi]);
    if (i - lo < hi - i) {
      quicksort(e, lo, i - 1);
      lo = i + 1;
    } else {
      quicksort(e, i + 1, hi);
      hi = i - 1;
    }
  }
}

std::string scoreText(int16_t score) { return (score >= 0 ? " " : "") + std::to_string(score); }

// Counts a shown line and pauses when a page is full.
void countRow(door::DoorContext& ctx, int& rows) {
  if (++rows == kRowsPerPage) {
    door::pressEnter(ctx);
    rows = 0;
  }
}

}  // namespace

void showScoreboard(door::DoorContext& ctx, RosterState& state) {
  // scores.fmt: one line per record, in record order, then one empty line. It goes to
  // a new file renamed over the old one, so another node showing the scoreboard at the
  // same moment never reads a torn file.
  std::vector<std::string> lines;
  {
    PlayerFile file = PlayerFile::open(ctx.file(kRosterFileName));
    const std::vector<WrestlerRecord> all = file.readAllRecords();
    file.close();
    for (const WrestlerRecord& r : all) lines.push_back(r.wrestlerName + r.score);
    if (!all.empty()) {
      state.current = all.back();
      state.currentRecordNo = static_cast<int>(all.size());
    }
  }
  std::string content;
  for (const std::string& line : lines) content += line + kLineEnd;
  content += kLineEnd;
  platform::replaceFileAtomically(ctx.file(kScoresFileName), content);

  // The ranked screen, from the lines just written (every one of them holds 54
  // characters, so none is empty).
  std::vector<Entry> entries(lines.size() + 1);  // numbered from 1
  for (size_t i = 0; i < lines.size(); ++i) {
    entries[i + 1].name = lines[i].substr(0, kNameWidth);
    entries[i + 1].score = scoreOfLine(lines[i]);
  }
  const int c = static_cast<int>(lines.size());
  quicksort(entries, 1, c);

  display::clearScreen(ctx, 0);
  display::showLine(ctx, "  Wrestler                                       SCORE", 14);
  display::showLine(ctx, " " + std::string(70, '-'), 8);
  int rows = 0;
  for (int i = 1; i <= c; ++i) {
    display::showLine(ctx, entries[i].name, 3, false);
    display::showLine(ctx, scoreText(entries[i].score), 11);
    countRow(ctx, rows);
  }
  door::pressEnter(ctx);
  display::clearScreen(ctx, 0);

  // Wins and losses in roster order, read afresh.
  PlayerFile file = PlayerFile::open(ctx.file(kRosterFileName));
  display::showLine(ctx, "  NAME                                           WINS LOSS", 11);
  display::showLine(ctx, std::string(74, '='), 8);
  display::newLines(ctx, 1);
  rows = 0;
  const std::vector<WrestlerRecord> all = file.readAllRecords();
  for (size_t n = 0; n < all.size(); ++n) {
    state.current = all[n];
    state.currentRecordNo = static_cast<int>(n + 1);
    display::showLine(ctx, state.current.wrestlerName, 14, false);
    display::showLine(ctx, state.current.wins, 14, false);
    display::showLine(ctx, state.current.losses, 14);
    countRow(ctx, rows);
  }
  door::pressEnter(ctx);
  file.close();
}

}  // namespace grapplon::roster
