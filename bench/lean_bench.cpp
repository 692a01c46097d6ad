/*
 * Plays four scripted visits in process, each on the exact line and then on the lean one, and
 * turns slices of the two streams into figures. Each stream comes as pieces, cut at the waits; the
 * waits and offsets that select a slice are recorded during the exact run, so they are read only
 * after playExactThenLean. The four pairs are kept to the end, where their screens are compared.
 */
#include "lean_bench.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "in_process_visit.h"
#include "roster/player_file.h"
#include "roster_writer.h"
#include "support/lean_pair.h"
#include "support/screen_sameness.h"

namespace grapplon::bench {

namespace {

// Adds up the pieces from the first index up to but not including the second, and stops at the end
// if that lies past it. Piece k is what the door sent after wait k, so an answer at wait 5 and the
// next at wait 9 take in pieces 5 to 8.
size_t bytesOf(const std::vector<std::string>& pieces, size_t from, size_t to) {
  size_t n = 0;
  for (size_t k = from; k < to && k < pieces.size(); ++k) n += pieces[k].size();
  return n;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& p : pieces) all += p;
  return all;
}

// Seconds on an asynchronous line of `bps` (ten bits a byte: start, eight, stop).
std::string wireTimes(size_t bytes) {
  std::string s;
  // 30,000 bytes are 300,000 bits, so the text gives 125 s at 2400 bit/s, 31 s at 9600 and 9 s at
  // 33600.
  for (const int bps : {2400, 9600, 33600}) {
    char b[64];
    std::snprintf(b, sizeof b, "%s%.0f s at %d bit/s", s.empty() ? "" : ", ", static_cast<double>(bytes) * 10 / bps, bps);
    s += b;
  }
  return s;
}

// Differing cells over every wait, at 24 and 25 rows; `waits` gets the waits compared.
long differing(const testing::LeanPair& p, int& waits, std::string& first) {
  // Each pair adds its waits once for each screen height. Runs found unlike with no differing cell
  // still add 1, so a total of 0 means that every comparison held.
  long cells = 0;
  for (const int rows : {24, 25}) {
    const testing::Sameness s = testing::compareAtWaits(p.exact, p.lean, rows, testing::Coding::cp437);
    cells += s.differingCells;
    if (!s.same() && s.differingCells == 0) ++cells;  // the runs did not wait alike
    waits += s.waits;
    if (first.empty() && !s.first.empty()) first = std::to_string(rows) + " rows: " + s.first;
  }
  return cells;
}

// The chances are 0 and 1 so that no draw decides the path: measureLeanLine looks up the
// scoreboard question, so it must come. The stream is also compared with the whole-process match,
// so the name and seed matter.
CallerPlan matchPlan() {
  CallerPlan plan;
  plan.wrestlerName = "Idle Timer";
  plan.forfeitChance = 0;
  plan.scoreboardChance = 1;
  plan.seed = 11;
  return plan;
}

}  // namespace

void measureLeanLine(const std::string& wholeProcessMatch, std::vector<Figure>& out) {
  const std::string inProcess =
      "this program, in process: the Release game code on the virtual clock and a fake line, the door started from "
      "a DOOR.SYS, played twice, on the exact line and with /LEAN, the same keys at the same moments; ";
  const std::string scripted = "a scripted new caller in ANSI; roster: the bench's own few wrestlers; chances fixed";

  // The whole visit: creation, one match, both scoreboard screens, the farewell.
  InProcessVisit visit(matchPlan(), true, "Idle Timer");
  const testing::LeanPair p = testing::playExactThenLean(visit.visit());
  // waitOf throws when the visit had no such question, so a visit that went another way stops here
  // instead of giving a misleading figure.
  const size_t menu = visit.waitOf("main menu"), question = visit.waitOf("scoreboard question");
  const size_t leanMatch = bytesOf(p.lean, menu, question), exactMatch = bytesOf(p.exact, menu, question);
  const std::string exactAll = joined(p.exact);
  size_t menuAt = 0, questionAt = 0;
  for (const auto& a : visit.answered()) {
    // 0 stands for not yet found, so the first answer to each question counts. With offsets 1200
    // and 9000 the match is the 7800 bytes from 1200 on.
    if (a.label == "main menu" && menuAt == 0) menuAt = a.offset;
    if (a.label == "scoreboard question" && questionAt == 0) questionAt = a.offset;
  }
  const std::string sameMatch = exactAll.substr(menuAt, questionAt - menuAt);
  out.push_back({"lean: bytes of a whole scripted match", static_cast<double>(leanMatch), "bytes", 30000,
                 inProcess + scripted + "; the menu choice to the scoreboard question",
                 "exact line " + std::to_string(exactMatch) + " bytes (" + wireTimes(exactMatch) + "); lean " +
                     wireTimes(leanMatch) + "; the in-process exact match " +
                     (sameMatch == wholeProcessMatch ? "is byte for byte the whole-process one"
                                                     : "DIFFERS from the whole-process one")});
  // Any mismatch counts as the whole match's size, or as 1 if that is empty, so the figure is 0
  // only when the two are equal.
  out.push_back({"lean: the in-process match against the whole-process one, bytes differing",
                 static_cast<double>(sameMatch == wholeProcessMatch ? 0 : std::max<size_t>(1, sameMatch.size())),
                 "bytes", 0, "the exact line's match above against \"bytes: a whole scripted match (ANSI)\"", ""});

  // A full first page of the ranked scoreboard: a returning caller on a roster of 30,
  // from the caller's Y to the page's pause.
  CallerPlan looker;
  looker.matches = 0;
  looker.scoreboardChance = 1;
  InProcessVisit board(looker, true, ownerOf(30));
  // Called in each of the two runs, so that both start with 30 wrestlers. The caller bears the
  // name ownerOf(30), an owner on this roster, which makes him a returning one.
  board.prepare([](const std::filesystem::path& dir) { writeRoster(dir / roster::kRosterFileName, 30); });
  const testing::LeanPair b = testing::playExactThenLean(board.visit());
  const size_t asked = board.waitOf("scoreboard question"), page = board.waitOf("pause: scoreboard page");
  out.push_back({"lean: bytes of a scoreboard page", static_cast<double>(bytesOf(b.lean, asked, page)), "bytes", 1200,
                 inProcess + "a returning caller in ANSI; roster: 30 wrestlers written for the run; from the Y at "
                             "the scoreboard question to the pause of the first ranked page (20 wrestlers)",
                 "exact line " + std::to_string(bytesOf(b.exact, asked, page)) + " bytes"});
  out.push_back({"lean: bytes of the whole visit", static_cast<double>(joined(p.lean).size()), "bytes", std::nullopt,
                 inProcess + scripted + "; creation, one match, two scoreboards, farewell",
                 "exact line " + std::to_string(exactAll.size()) + " bytes"});

  // Letters typed one at a time at the name question.
  const std::string word = "Idletimerwrestlerx";
  std::vector<std::string> keys;
  // One string for each letter, as typeAt types one piece at each wait.
  for (char c : word) keys.emplace_back(1, c);
  InProcessVisit typing(matchPlan(), true, "Idle Timer");
  typing.typeAt("wrestler name", keys);
  const testing::LeanPair t = testing::playExactThenLean(typing.visit());
  size_t mostLean = 0, mostExact = 0;
  // Starts at 1 because the first letter is reported by itself. The waits come from the exact run
  // but index the lean pieces too, which fits only while both runs wait alike; the comparison at
  // the end shows when they do not.
  for (size_t i = 1; i < typing.typedAt().size(); ++i) {
    mostLean = std::max(mostLean, t.lean.at(typing.typedAt()[i]).size());
    mostExact = std::max(mostExact, t.exact.at(typing.typedAt()[i]).size());
  }
  out.push_back({"lean: echo of a typed letter after the first, bytes", static_cast<double>(mostLean), "bytes", 2,
                 inProcess + "at the wrestler name question " + std::to_string(word.size()) +
                     " letters typed one at a time, each answered before the next; the most any letter after the "
                     "first cost",
                 "the first " + std::to_string(t.lean.at(typing.typedAt()[0]).size()) + " bytes; exact line " +
                     std::to_string(mostExact) + " bytes a letter"});

  // A paragraph of words pasted at once, far longer than an answer may be.
  std::string paste;
  while (paste.size() < 4096) paste += "a caller pastes a long paragraph of words here ";
  // The 47 characters go in 88 times, 4,136 in all, and are cut to the 4,096 that the figure
  // divides by.
  paste.resize(4096);
  InProcessVisit pasting(matchPlan(), true, "Idle Timer");
  pasting.typeAt("wrestler name", {paste});
  const testing::LeanPair v = testing::playExactThenLean(pasting.visit());
  const size_t at = pasting.typedAt().at(0);
  // At the target of 1.2 the echo may take 4,915 bytes.
  out.push_back({"lean: echo of a 4 KB paste, over its bytes", static_cast<double>(v.lean.at(at).size()) / 4096.0,
                 "x", 1.2,
                 inProcess + "at the wrestler name question 4,096 bytes of words arrive at once: echoed and wrapped "
                             "up to the longest answer (1,680 characters), the rest refused with the bell; the echo "
                             "up to the next wait over 4,096",
                 std::to_string(v.lean.at(at).size()) + " bytes; exact line " + std::to_string(v.exact.at(at).size()) +
                     " bytes"});

  int waits = 0;
  std::string first;
  const long cells = differing(p, waits, first) + differing(b, waits, first) + differing(t, waits, first) +
                     differing(v, waits, first);
  out.push_back({"lean: cells differing from the exact line at the waits", static_cast<double>(cells), "cells", 0,
                 inProcess + "the visit, the scoreboard, the typed letters and the paste above; at every wait both streams fed to "
                             "libvterm, at 24 and at 25 rows, every cell (character, colours, blink; a blank by its "
                             "background and blink) and the cursor compared",
                 std::to_string(waits) + " waits compared" + (first.empty() ? "" : "; first: " + first)});
}

}  // namespace grapplon::bench
