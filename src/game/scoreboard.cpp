// The scoreboard: scores.fmt written anew from the roster (name and score field of every
// wrestler, one line each), every wrestler ranked by score, then every wrestler's wins
// and losses in roster order.
//
// Its cost grows with the roster and no faster: the roster is read once, in runs, for
// scores.fmt and the scores; the ranking holds only a score and an entry number per
// wrestler (see ranking.h) and settles one page at a time; the names come back from the
// scores.fmt just written, a page at a time, and the second screen reads the roster a
// page at a time. A hang-up is looked for all along the way, so a caller who leaves
// during a long piece of work is let go at once.
//
// Every page starts on a clear screen with its heading and holds as many entries as fit
// above the pause on row 23 without scrolling a 24-row screen: 20 ranked entries under
// two heading lines, 19 listed under three. An entry that fills its page ends without a
// line break, so the pause does not scroll it away.
#include "game/scoreboard.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/prompts.h"
#include "door/time_watch.h"
#include "dropfiles/numbers.h"
#include "platform/colours.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hangup_signals.h"
#include "roster/player_file.h"
#include "roster/ranking.h"

namespace grapplon::game {

namespace {

namespace fs = std::filesystem;

constexpr const char* kScoresFileName = "scores.fmt";
constexpr size_t kNameOffset = 30;
constexpr size_t kScoreOffset = 88;
constexpr size_t kNameWidth = 50;
constexpr size_t kScoreWidth = 4;
constexpr size_t kLineLength = kNameWidth + kScoreWidth + 2;  // CR LF
constexpr int kRankedPage = 20;
constexpr int kListingPage = 19;
// Records between two looks at the caller's line while the roster is read.
constexpr int kRecordsPerLook = 8192;

// Ends the session when the caller has hung up (or the door was told to stop).
void checkLine(door::DoorContext& ctx) {
  display::takeCarrierSignal(ctx);
  if (ctx.session.LocalMode && platform::hangupSignalled()) door::carrierLost(ctx);
}

// The score of a scores.fmt line from its score field: trailing blanks cut, the door's
// decimal reading, rounded to a whole number. Four characters hold -999..9999.
int16_t scoreOfField(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return dropfiles::toInteger(dropfiles::readDecimal(field));
}

// scores.fmt built in a new file beside the old one and renamed over it once whole, so
// another node showing the scoreboard at the same moment never reads a torn file. The
// file stays open after the rename: the ranked screen reads its names back from it, and
// so from this scoreboard's own lines even when another node has replaced the file
// since. Not flushed to disk: it is written anew from the roster at every scoreboard.
class ScoresFile {
 public:
  explicit ScoresFile(const fs::path& path) : file_(path) { buffer_.reserve(kBuffer + kLineLength); }

  void add(std::string_view name, std::string_view score) {
    buffer_.append(name);
    buffer_.append(score);
    buffer_.append("\r\n");
    if (buffer_.size() >= kBuffer) flush();
  }

  // The closing empty line, then the rename over scores.fmt (keeping its permissions).
  void finish() {
    buffer_.append("\r\n");
    flush();
    file_.commit(platform::ReplacementFile::Durability::none);
  }

  // The 50-character name of line `line` (from 0).
  std::string nameOf(uint32_t line) const {
    std::string name(kNameWidth, ' ');
    file_.file().readExactly(name.data(), kNameWidth,
                             static_cast<off_t>(line) * static_cast<off_t>(kLineLength));
    return name;
  }

 private:
  static constexpr size_t kBuffer = 64 * 1024;

  void flush() {
    file_.file().writeExactly(buffer_.data(), buffer_.size(), written_);
    written_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
  }

  platform::ReplacementFile file_;
  off_t written_ = 0;
  std::string buffer_;
};

std::string scoreText(int16_t score) { return (score >= 0 ? " " : "") + std::to_string(score); }

std::string_view field(const unsigned char* record, size_t offset, size_t width) {
  return {reinterpret_cast<const char*>(record) + offset, width};
}

void rankedHeading(door::DoorContext& ctx) {
  display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, "  Wrestler                                       SCORE", pc::kYellow);
  display::showLine(ctx, " " + std::string(70, '-'), pc::kDarkGrey);
}

void listingHeading(door::DoorContext& ctx, bool clearFirst) {
  if (clearFirst) display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, "  NAME                                           WINS LOSS", pc::kLightCyan);
  display::showLine(ctx, std::string(74, '='), pc::kDarkGrey);
  display::newLines(ctx, 1);
}

// The next page of the listing: up to a page of wrestlers from record `next` on, no
// further than record `last`; `next` moves past what was read.
std::vector<std::pair<int, roster::WrestlerRecord>> listingPage(door::DoorContext& ctx,
                                                                const roster::PlayerFile& file, int& next,
                                                                int last) {
  std::vector<std::pair<int, roster::WrestlerRecord>> page;
  if (next > last) return page;
  int looked = 0;
  next = file.scan(next, [&](int n, const unsigned char* bytes) {
    if (n > last) return false;
    if (++looked % kRecordsPerLook == 0) checkLine(ctx);
    if (roster::isEmptySlot(bytes)) return true;
    roster::RecordBytes record{};
    std::copy_n(bytes, roster::kRecordSize, record.begin());
    page.emplace_back(n, roster::decode(record));
    return page.size() < static_cast<size_t>(kListingPage);
  });
  return page;
}

void leagueHeading(door::DoorContext& ctx, const league::LeagueView& view) {
  display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, "  League Scoreboard : " + view.leagueName, pc::kYellow);
  display::showLine(ctx, "  Wrestler                                           BOARD WINS LOSS SCORE",
                    pc::kLightCyan);
  display::showLine(ctx, " " + std::string(76, '-'), pc::kDarkGrey);
}

std::string countColumn(int n, size_t width) {
  std::string t = std::to_string(n);
  return std::string(width > t.size() ? width - t.size() : 0, ' ') + t;
}

}  // namespace

void showLeagueScoreboard(door::DoorContext& ctx, const league::LeagueView& view) {
  constexpr size_t kLeaguePage = 20;
  leagueHeading(ctx, view);
  for (size_t r = 0; r < view.scoreboard.size(); ++r) {
    if (r > 0 && r % kLeaguePage == 0) {
      door::pressEnter(ctx);
      leagueHeading(ctx, view);
    }
    const league::ScoreRow& row = view.scoreboard[r].score;
    display::showLine(ctx, "  " + display::literalText(row.wrestlerName.substr(0, 50)), pc::kCyan,
                      display::LineEnd::none);
    display::displayText(ctx, " {" + view.scoreboard[r].tag + "}", {.foreground = pc::kLightMagenta});
    display::showLine(ctx, countColumn(row.wins, 5) + countColumn(row.losses, 5) + countColumn(row.score, 6),
                      pc::kLightCyan);
  }
  door::pressEnter(ctx);
}

void showScoreboard(door::DoorContext& ctx, RosterState& state) {
  // scores.fmt: one line per wrestler, in record order, then one empty line. Empty slots
  // are no wrestlers and get no line.
  ScoresFile scores(ctx.file(kScoresFileName));
  std::vector<int16_t> scoreOf;
  {
    roster::PlayerFile file = roster::PlayerFile::open(ctx.file(roster::kRosterFileName));
    int looked = 0;
    file.scan(1, [&](int, const unsigned char* bytes) {
      if (++looked % kRecordsPerLook == 0) checkLine(ctx);
      if (roster::isEmptySlot(bytes)) return true;
      const std::string_view score = field(bytes, kScoreOffset, kScoreWidth);
      scores.add(field(bytes, kNameOffset, kNameWidth), score);
      scoreOf.push_back(scoreOfField(score));
      return true;
    });
  }
  checkLine(ctx);
  scores.finish();
  scoreOf.shrink_to_fit();

  // The ranked screen.
  roster::Ranking ranking(std::move(scoreOf), [&ctx] { checkLine(ctx); });
  const size_t c = ranking.size();
  if (c > 0) ranking.entryAt(std::min<size_t>(c, kRankedPage) - 1);  // the first page, sorted
  rankedHeading(ctx);
  for (size_t r = 0; r < c; ++r) {
    if (r > 0 && r % kRankedPage == 0) rankedHeading(ctx);
    const bool fillsPage = (r + 1) % kRankedPage == 0;
    display::showLine(ctx, display::literalText(scores.nameOf(ranking.entryAt(r))), pc::kCyan,
                      display::LineEnd::none);
    display::showLine(ctx, scoreText(ranking.scoreAt(r)), pc::kLightCyan,
                      fillsPage ? display::LineEnd::none : display::LineEnd::newLine);
    if (fillsPage) door::pressEnter(ctx);
  }
  door::pressEnter(ctx);
  display::clearScreen(ctx, pc::kBlack);

  // Wins and losses in roster order, read a page at a time.
  roster::PlayerFile file = roster::PlayerFile::open(ctx.file(roster::kRosterFileName));
  listingHeading(ctx, false);
  const int last = file.recordCount();
  int next = 1;
  auto page = listingPage(ctx, file, next, last);
  while (!page.empty()) {
    for (size_t k = 0; k < page.size(); ++k) {
      state.current = page[k].second;
      state.currentRecordNo = page[k].first;
      const bool fillsPage = k + 1 == static_cast<size_t>(kListingPage);
      display::showLine(ctx, display::literalText(state.current.wrestlerName), pc::kYellow,
                        display::LineEnd::none);
      display::showLine(ctx, state.current.wins, pc::kYellow, display::LineEnd::none);
      display::showLine(ctx, state.current.losses, pc::kYellow,
                        fillsPage ? display::LineEnd::none : display::LineEnd::newLine);
    }
    if (page.size() < static_cast<size_t>(kListingPage)) break;
    door::pressEnter(ctx);
    page = listingPage(ctx, file, next, last);
    if (!page.empty()) listingHeading(ctx, true);
  }
  door::pressEnter(ctx);
  file.close();

  // In a league, the league's scoreboard as the hub published it follows.
  const auto league = league::loadLeagueView(ctx.gameDir);
  if (league && !league->scoreboard.empty()) showLeagueScoreboard(ctx, *league);
}

}  // namespace grapplon::game
