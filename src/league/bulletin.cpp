/*
 * Turns a game directory's roster and league scores into three scoreboard bulletins: an ANSI
 * screen, plain text and an HTML page. gatherBulletin does the reading and leaves a BulletinData
 * with cleaned names and ranked local rows. The three renderers build their strings from that data
 * alone, and writeBulletins stores the results. The ANSI and text forms share lineOf and
 * kHeadings, which keeps their columns alike, while the HTML form works from the rows directly.
 */
#include "league/bulletin.h"

#include <cstdio>

#include "league/config.h"
#include "league/store.h"
#include "platform/colours.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"
#include "roster/player_file.h"
#include "roster/ranking.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

// Rows shown of each scoreboard on the 24-row screen.
constexpr size_t kAnsiRows = 8;
// Rows of each scoreboard in the text and HTML bulletins.
constexpr size_t kListRows = 20;
constexpr size_t kNameWidth = 50;

// A name as the bulletins show it: visible text only (a hand-edited roster's ESC, BEL or
// 0x9B would otherwise reach every caller who sees the bulletin), trailing blanks cut.
std::string shownName(std::string_view s) {
  std::string name(s);
  blankControls(name);
  return std::string(platform::withoutTrailingBlanks(name));
}

// The leading 0 resets bold, so a dark colour after a bright one does not stay bright. Colour 12,
// for example, gives "1;" and 30 plus kAnsiOrder[4].
std::string ansiColour(int colour) {
  // The PC colour number as ANSI: bold for the bright half.
  return "\x1b[" + std::string(colour >= 8 ? "1;" : "0;") + std::to_string(30 + pc::kAnsiOrder[colour & 7]) +
         "m";
}

std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  // The cut above leaves at most width characters, so this subtraction cannot wrap below zero.
  s.append(width - s.size(), ' ');
  return s;
}

// Right-aligned; width is a minimum, so a longer number is not cut but pushes the rest of its row
// to the right.
std::string number(int n, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%*d", width, n);
  return buf;
}

// Five columns for ranks up to 999, matching the five blanks that open kHeadings.
std::string rankText(size_t rank) { return number(static_cast<int>(rank), 3) + ". "; }

// One line of either screen: rank, name, tag, wins, losses, score (76 columns).
struct Line {
  std::string rank, name, tag, counts;
};

Line lineOf(size_t rank, const BulletinRow& row) {
  // The widths add up to 5 + 50 + 6 + 15 = 76. The tag column is six wide when a tag has three
  // characters, and a row without a tag gets six blanks so that its counts still line up.
  return {rankText(rank), padded(row.name, kNameWidth),
          row.tag.empty() ? std::string(6, ' ') : " {" + row.tag + "}",
          number(row.wins, 4) + number(row.losses, 5) + number(row.score, 6)};
}

// "Wrestler" takes 8 of the 50 name columns; the other 42 and the 6 of the tag are blanks. WINS
// thus starts after 61 columns, where the counts of lineOf begin.
const std::string kHeadings = "     Wrestler" + std::string(kNameWidth - 8 + 6, ' ') + "WINS LOSS SCORE";

std::string htmlEscaped(std::string_view cp437Text) {
  std::string out;
  // Converted first, escaped second: the bytes of a multi-byte UTF-8 character are all 0x80 or
  // above, so none of them can match a case below.
  for (char c : platform::cp437ToUtf8(cp437Text, false)) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

BulletinData gatherBulletin(const fs::path& gameDir) {
  BulletinData data;
  data.boardTitle = "Win / Loss Scoreboard";
  const fs::path rosterPath = gameDir / roster::kRosterFileName;
  if (platform::fileExists(rosterPath, true)) {
    std::vector<roster::WrestlerRecord> records = roster::PlayerFile::open(rosterPath).readAllRecords();
    // Records without an owner go before the scores are collected, because the ranking's entry
    // numbers must index this same vector.
    std::erase_if(records, [](const roster::WrestlerRecord& r) {
      return r.ownerName.empty() || r.ownerName[0] == ' ';
    });
    std::vector<int16_t> scores;
    for (const auto& r : records) scores.push_back(static_cast<int16_t>(roster::readCount(r.score)));
    roster::Ranking ranking(scores);
    for (uint32_t i : ranking.all()) {
      const auto& r = records[i];
      data.local.push_back({shownName(r.wrestlerName), "", roster::readCount(r.wins),
                            roster::readCount(r.losses), roster::readCount(r.score)});
    }
  }
  // Without a league configuration leagueName stays unset, which makes the renderers leave the
  // league section out. A league with no scores still gets its section.
  if (platform::fileExists(gameDir / kConfigFileName)) {
    const LeagueConfig config = loadConfig(gameDir, false);
    data.leagueName = shownName(config.leagueName);
    for (const ScoreRow& s : LeagueFiles(gameDir).loadScores()) {
      const Board* b = config.board(s.board);
      data.league.push_back({shownName(s.wrestlerName), b ? b->tag : "???", s.wins, s.losses, s.score});
    }
  }
  return data;
}

std::string bulletinAnsi(const BulletinData& d) {
  // 24 rows, none of them a full 80 columns and no line break after the last, so that
  // no terminal scrolls or wraps.
  std::vector<std::string> rows;
  // Takes 11 rows whatever the list holds: three of heading and eight entries, with empty rows for
  // missing ones. With a league that makes 1 + 11 + 11 = 23 rows before the closing line; without
  // one the padding loop fills up from 12.
  auto section = [&](const std::string& title, const std::vector<BulletinRow>& list) {
    rows.push_back(ansiColour(pc::kYellow) + "  " + title);
    rows.push_back(ansiColour(pc::kYellow) + kHeadings);
    rows.push_back(ansiColour(pc::kDarkGrey) + " " + std::string(76, '-'));
    for (size_t i = 0; i < kAnsiRows; ++i) {
      if (i >= list.size()) {
        rows.push_back("");
        continue;
      }
      const Line l = lineOf(i + 1, list[i]);
      rows.push_back(ansiColour(pc::kWhite) + l.rank + ansiColour(pc::kCyan) + l.name +
                     ansiColour(pc::kLightMagenta) + l.tag + ansiColour(pc::kLightCyan) + l.counts);
    }
  };
  rows.push_back(ansiColour(pc::kBrightWhite) + "  GRAPPLON  " + ansiColour(pc::kWhite) + d.boardTitle);
  section("This board", d.local);
  if (d.leagueName) section("League: " + *d.leagueName, d.league);
  while (rows.size() < 23) rows.push_back("");
  rows.push_back(ansiColour(pc::kDarkGrey) + "  Full lists: the scoreboard in the game.");
  // Resets the colours, clears the screen and moves the cursor home, so the rows start at the top
  // left.
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += rows[i];
    // The reset before each line break keeps a row's colour from running into the next one.
    if (i + 1 < rows.size()) out += "\x1b[0m\r\n";
  }
  return out + "\x1b[0m";
}

// Uses the same columns as the ANSI screen but no escape sequences, and lists up to 20 entries
// without filling short lists with empty rows.
std::string bulletinText(const BulletinData& d) {
  std::string out = "GRAPPLON  " + d.boardTitle + "\r\n\r\n";
  auto section = [&](const std::string& title, const std::vector<BulletinRow>& list) {
    out += title + "\r\n" + kHeadings + "\r\n " + std::string(76, '-') + "\r\n";
    for (size_t i = 0; i < list.size() && i < kListRows; ++i) {
      const Line l = lineOf(i + 1, list[i]);
      out += l.rank + l.name + l.tag + l.counts + "\r\n";
    }
    if (list.empty()) out += "     (nobody yet)\r\n";
    out += "\r\n";
  };
  section("This board", d.local);
  if (d.leagueName) section("League: " + *d.leagueName, d.league);
  return out;
}

std::string bulletinHtml(const BulletinData& d) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Grapplon "
      "scoreboard</title>\n"
      "<style>body{background:#000;color:#aaa;font-family:monospace;margin:2em}"
      "h1{color:#fff}h2{color:#ff5}table{border-collapse:collapse}"
      "th{color:#ff5;text-align:left;border-bottom:1px solid #555;padding:0 1em 0 0}"
      "td{padding:0 1em 0 0}td.n{color:#0aa}td.t{color:#f5f}td.c{color:#5ff;text-align:right}</style>\n"
      "</head><body>\n<h1>Grapplon: " +
      htmlEscaped(d.boardTitle) + "</h1>\n";
  // The tags flag adds the Board column to the heading and to each row together, so the cells stay
  // under their headings. Titles, names and tags pass through htmlEscaped; the numbers come from
  // std::to_string and need no escaping.
  auto section = [&](const std::string& title, const std::vector<BulletinRow>& list, bool tags) {
    out += "<h2>" + htmlEscaped(title) + "</h2>\n<table>\n<tr><th>#</th><th>Wrestler</th>";
    if (tags) out += "<th>Board</th>";
    out += "<th>Wins</th><th>Losses</th><th>Score</th></tr>\n";
    for (size_t i = 0; i < list.size() && i < kListRows; ++i) {
      const BulletinRow& r = list[i];
      out += "<tr><td>" + std::to_string(i + 1) + "</td><td class=\"n\">" + htmlEscaped(r.name) + "</td>";
      if (tags) out += "<td class=\"t\">" + htmlEscaped(r.tag) + "</td>";
      out += "<td class=\"c\">" + std::to_string(r.wins) + "</td><td class=\"c\">" +
             std::to_string(r.losses) + "</td><td class=\"c\">" + std::to_string(r.score) + "</td></tr>\n";
    }
    out += "</table>\n";
  };
  section("This board", d.local, false);
  if (d.leagueName) section("League: " + *d.leagueName, d.league, true);
  return out + "</body></html>\n";
}

// All three files are rendered from the same data, so they show the same standings.
void writeBulletins(const BulletinData& data, const fs::path& outDir) {
  platform::replaceFileAtomically(outDir / "bulletin.ans", bulletinAnsi(data));
  platform::replaceFileAtomically(outDir / "bulletin.asc", bulletinText(data));
  platform::replaceFileAtomically(outDir / "bulletin.htm", bulletinHtml(data));
}

}  // namespace grapplon::league
