// grapplon_soak: many nodes on one roster at once, then faults. N door processes
// (default 100) start together on one game directory, each with a scripted caller over
// /STDIO on its own pseudo-terminal who creates a wrestler and plays M matches (default
// 20) against opponents picked at random from the list; then the roster is checked:
// every match counted once on both sides, no duplicate or torn record, the length a
// multiple of 180, scores.fmt whole. After each run the roster's counts must be exactly
// what the callers saw (accounting.h): every result a caller saw written once on both
// records, nothing else, and a match cut off by a kill on both records or on neither. Then the fault runs: a caller hangs up at every
// question a session has (each door must exit 0 within 1 s and write its drop file
// back), and doors killed with SIGKILL at random moments must leave every record whole.
//
//   grapplon_soak [--nodes N] [--matches M] [--kills K] [--seed S] [--no-faults] [--keep DIR]
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "accounting.h"
#include "door_run.h"
#include "node_driver.h"
#include "roster/wrestler_record.h"
#include "scripted_caller.h"

namespace grapplon::bench {
namespace {

namespace fs = std::filesystem;

ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct RosterCheck {
  bool ok = true;
  std::vector<std::string> problems;
  int records = 0;
  long wins = 0, losses = 0;
  std::set<std::string> owners;
  Tallies tallies;                    // by record number
  std::map<std::string, int> recordOf;  // by owner
  void fail(const std::string& what) {
    ok = false;
    if (problems.size() < 12) problems.push_back(what);
  }
};

std::string cut(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool isCount(const std::string& f) {
  // What writeCount makes: a blank or "-", digits, blanks; or a fresh "0" and blanks.
  std::string t = cut(f);
  if (t.empty()) return false;
  size_t i = (t[0] == ' ' || t[0] == '-') ? 1 : 0;
  if (i >= t.size()) return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// Every record whole and sane, no owner twice.
RosterCheck checkRoster(const fs::path& dir) {
  RosterCheck c;
  std::ifstream in(dir / "player.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % roster::kRecordSize != 0) c.fail("length " + std::to_string(bytes.size()) + " is not a multiple of 180");
  c.records = static_cast<int>(bytes.size() / roster::kRecordSize);
  for (int n = 1; n <= c.records; ++n) {
    roster::RecordBytes b{};
    std::copy_n(bytes.data() + static_cast<size_t>(n - 1) * roster::kRecordSize, roster::kRecordSize, b.begin());
    const roster::WrestlerRecord r = roster::decode(b);
    const std::string where = "record " + std::to_string(n) + ": ";
    const std::string owner = cut(r.ownerName);
    if (owner.empty() || owner[0] == ' ') c.fail(where + "no owner");
    if (!c.owners.insert(owner).second) c.fail(where + "owner " + owner + " twice");
    if (!isCount(r.wins) || !isCount(r.losses) || !isCount(r.score)) c.fail(where + "a count is torn");
    const int w = roster::readCount(r.wins), l = roster::readCount(r.losses);
    if (roster::readCount(r.score) != w - l) c.fail(where + "score is not wins - losses");
    if (r.alignment < 1 || r.alignment > 2 || r.illegalObject < 1 || r.illegalObject > 6) c.fail(where + "torn settings");
    for (int16_t m : r.scriptMoves)
      if (m < 1 || m > 10) c.fail(where + "torn script");
    for (unsigned char ch : r.wrestlerName)
      if (ch == 0) c.fail(where + "zero bytes in the name");
    c.wins += w;
    c.losses += l;
    c.tallies[n] = {w, l};
    c.recordOf.emplace(owner, n);
  }
  return c;
}

// scores.fmt: 54-character lines each ending CR LF, then one empty line.
bool scoresWhole(const fs::path& dir, std::string& why) {
  if (!fs::exists(dir / "scores.fmt")) {
    why = "no scores.fmt";
    return false;
  }
  std::ifstream in(dir / "scores.fmt", std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() < 2 || s.compare(s.size() - 2, 2, "\r\n") != 0 || (s.size() - 2) % 56 != 0) {
    why = "length " + std::to_string(s.size());
    return false;
  }
  for (size_t at = 0; at + 2 < s.size(); at += 56) {
    if (s.compare(at + 54, 2, "\r\n") != 0 || !isCount(s.substr(at + 50, 4))) {
      why = "line at byte " + std::to_string(at);
      return false;
    }
  }
  return true;
}

std::unique_ptr<DoorRun> startNode(const GameDir& game, Node& n, const std::string& user) {
  n.user = user;
  const std::string cfg = game.addNode(n.number, user);
  n.dropInode = inodeOf(game.dropFile(n.number));
  return std::make_unique<DoorRun>(game.path(), std::vector<std::string>{cfg, "/STDIO"});
}

int failures = 0;
void report(bool ok, const std::string& what) {
  std::printf("  [%s] %s\n", ok ? "ok" : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// Every match the callers of `nodes` saw counted once on each side, nothing else
// counted: `after` is `before` plus those results, plus, for each door killed between the
// caller's last move and the pin line, that match on both records or on neither.
void reportAccounting(const std::string& phase, const Tallies& before, const RosterCheck& after,
                      const std::vector<Node>& nodes) {
  std::vector<Match> counted, uncertain;
  std::vector<std::string> odd;
  for (const Node& n : nodes) {
    const bool any = !n.caller->results().empty() || n.caller->unconfirmed();
    const auto own = after.recordOf.find(n.user);
    if (own == after.recordOf.end()) {
      if (any) odd.push_back("node " + std::to_string(n.number) + ": no record owned by " + n.user);
      continue;
    }
    for (const MatchResult& r : n.caller->results()) counted.push_back({own->second, r.opponent, r.won});
    if (const auto& r = n.caller->unconfirmed()) {
      if (n.exit && n.exit->status == -SIGKILL) uncertain.push_back({own->second, r->opponent, r->won, !r->known});
      else odd.push_back("node " + std::to_string(n.number) + ": the door ended after a move without a word more");
    }
  }
  const Accounting a = checkAccounting(before, after.tallies, counted, uncertain);
  for (const auto& p : a.problems) std::printf("    %s\n", p.c_str());
  for (const auto& p : odd) std::printf("    %s\n", p.c_str());
  std::string what = phase + ": every match counted once on each side, nothing else: " + std::to_string(counted.size()) +
                     " results seen";
  if (!uncertain.empty())
    what += ", and of " + std::to_string(uncertain.size()) + " matches cut off by a kill " +
            std::to_string(a.uncertainCounted) + " written whole, the rest not at all";
  report(a.exact && odd.empty(), what);
}

}  // namespace
}  // namespace grapplon::bench

int main(int argc, char** argv) {
  using namespace grapplon::bench;
  int nodes = 100, matches = 20, kills = 30;
  uint32_t seed = 1996;
  bool faults = true;
  std::string keep;  // copy the game directory here at the end, to look at
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--nodes" && i + 1 < argc) nodes = std::stoi(argv[++i]);
    else if (a == "--matches" && i + 1 < argc) matches = std::stoi(argv[++i]);
    else if (a == "--kills" && i + 1 < argc) kills = std::stoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = static_cast<uint32_t>(std::stoul(argv[++i]));
    else if (a == "--no-faults") faults = false;
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--nodes N] [--matches M] [--kills K] [--seed S] [--no-faults] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is made, also into a log
  TempDir dir("grapplon-soak");
  GameDir game(dir.path());

  // ---- the soak
  std::printf("soak: %d nodes x %d matches on one roster\n", nodes, matches);
  std::vector<Node> soak(static_cast<size_t>(nodes));
  const double started = steadyNow();
  for (int i = 0; i < nodes; ++i) {
    Node& n = soak[static_cast<size_t>(i)];
    n.number = i + 1;
    CallerPlan plan;
    plan.wrestlerName = "Soaker " + std::to_string(n.number);
    plan.matches = matches;
    plan.seed = seed + static_cast<uint32_t>(n.number);
    n.caller = std::make_unique<ScriptedCaller>(plan);
    n.door = startNode(game, n, "Soak Caller " + std::to_string(n.number));
  }
  runAll(soak, 1800);
  const double elapsed = steadyNow() - started;
  int played = 0, won = 0, forfeits = 0, finished = 0, clean = 0;
  std::set<std::string> labels;
  for (const Node& n : soak) {
    played += n.caller->matchesPlayed();
    won += n.caller->matchesWon();
    forfeits += n.caller->forfeits();
    finished += n.caller->finished() ? 1 : 0;
    clean += (n.exit && n.exit->status == 0) ? 1 : 0;
    for (const auto& a : n.caller->answered()) labels.insert(a.label);
  }
  std::printf("  %d matches (%d forfeited) in %.1f s: %.2f matches per second\n", played, forfeits, elapsed,
              played / elapsed);
  for (const Node& n : soak) {
    if (n.caller->finished() && n.exit && n.exit->status == 0) continue;
    const std::string text = withoutEscapes(n.door->received());
    std::printf("    node %d: exit %d, last question [%s], last text: %s\n", n.number, n.exit ? n.exit->status : 999,
                n.caller->answered().empty() ? "" : n.caller->answered().back().label.c_str(),
                text.substr(text.size() > 160 ? text.size() - 160 : 0).c_str());
  }
  report(finished == nodes && clean == nodes,
         std::to_string(finished) + " of " + std::to_string(nodes) + " visits ended with the farewell, " +
             std::to_string(clean) + " doors exited 0");
  report(played == nodes * matches, std::to_string(played) + " matches played of " + std::to_string(nodes * matches));
  RosterCheck rc = checkRoster(game.path());
  for (const auto& p : rc.problems) std::printf("    %s\n", p.c_str());
  report(rc.ok && rc.records == nodes + 2, std::to_string(rc.records) + " whole records, none torn, no owner twice");
  report(rc.wins == won && rc.losses == won,
         "sum of wins " + std::to_string(rc.wins) + " = sum of losses " + std::to_string(rc.losses) +
             " = matches won " + std::to_string(won) + " (" + std::to_string(played - won) + " even)");
  reportAccounting("soak", {}, rc, soak);
  std::string why;
  report(scoresWhole(game.path(), why), "scores.fmt whole " + why);
  report(!fs::exists(game.path() / "GTHOLD.ERR"), "no error logged");

  if (faults) {
    // ---- a hang-up at every question the soak's sessions asked
    labels.erase("farewell");
    // Two that new callers who only wrestle never meet: the instructions' pages, and
    // the greeting of a caller who already has a wrestler.
    labels.insert("pause: instructions");
    labels.insert("pause: welcome back");
    std::printf("hang-ups: at each of %zu questions\n   ", labels.size());
    for (const std::string& label : labels) std::printf(" [%s]", label.c_str());
    std::printf("\n");
    std::vector<Node> hang;
    int number = 1000;
    for (const std::string& label : labels) {
      Node n;
      n.number = ++number;
      CallerPlan plan;
      plan.wrestlerName = "Hanger " + std::to_string(n.number);
      plan.matches = 1;
      plan.seed = seed + static_cast<uint32_t>(n.number);
      plan.forfeitChance = label == "pause: pin count" || label == "pause: match result" ? 1.0 : 0.0;
      plan.scoreboardChance = 1;
      plan.hangUpAt = label;
      plan.readInstructions = label == "pause: instructions";
      n.caller = std::make_unique<ScriptedCaller>(plan);
      n.door = startNode(game, n, label == "pause: welcome back" ? "Soak Caller 1" : "Hang Caller " + std::to_string(n.number));
      hang.push_back(std::move(n));
    }
    // And in the middle of the game's timed pauses, where the door is not reading the
    // line: the referee's count, and the pause after an introduction's crowd reaction.
    for (const char* text : {"Refs Counting", "Here Comes"}) {
      Node n;
      n.number = ++number;
      CallerPlan plan;
      plan.wrestlerName = "Hanger " + std::to_string(n.number);
      plan.seed = seed + static_cast<uint32_t>(n.number);
      plan.forfeitChance = 1.0;
      plan.hangUpOnText = text;
      n.caller = std::make_unique<ScriptedCaller>(plan);
      n.door = startNode(game, n, "Hang Caller " + std::to_string(n.number));
      hang.push_back(std::move(n));
    }
    const Tallies beforeHangUps = rc.tallies;
    runAll(hang, 600);
    double slowest = 0;
    std::vector<std::string> bad;
    for (const Node& n : hang) {
      const std::string& label = n.caller->answered().empty() ? "?" : n.caller->answered().back().label;
      const double took = n.hungUpAt >= 0 && n.exitedAt >= 0 ? n.exitedAt - n.hungUpAt : -1;
      slowest = std::max(slowest, took);
      const bool rewritten = inodeOf(game.dropFile(n.number)) != n.dropInode;
      if (n.hungUpAt < 0 || !n.exit || n.exit->status != 0 || took > 1.0 || !rewritten) {
        char line[200];
        std::snprintf(line, sizeof line, "%s: reached %d, exit %d, %.3f s, drop file %s", label.c_str(),
                      n.hungUpAt >= 0, n.exit ? n.exit->status : 999, took, rewritten ? "written" : "NOT written");
        bad.push_back(line);
      }
    }
    for (const auto& b : bad) std::printf("    %s\n", b.c_str());
    report(bad.empty(), "every hang-up: exit 0, drop file written back, slowest exit " +
                            std::to_string(static_cast<int>(slowest * 1000)) + " ms after the hang-up");
    rc = checkRoster(game.path());
    for (const auto& p : rc.problems) std::printf("    %s\n", p.c_str());
    report(rc.ok && rc.wins == rc.losses, "roster after the hang-ups: " + std::to_string(rc.records) +
                                              " whole records, wins " + std::to_string(rc.wins) + " = losses " +
                                              std::to_string(rc.losses));
    reportAccounting("hang-ups", beforeHangUps, rc, hang);

    // ---- doors killed at random moments
    std::printf("kills: %d doors killed with SIGKILL at random moments\n", kills);
    std::mt19937 rng(seed);
    std::vector<Node> killed;
    for (int i = 0; i < kills; ++i) {
      Node n;
      n.number = 2000 + i;
      CallerPlan plan;
      plan.wrestlerName = "Victim " + std::to_string(n.number);
      plan.matches = 50;
      plan.seed = seed + static_cast<uint32_t>(n.number);
      plan.forfeitChance = 0.8;
      n.caller = std::make_unique<ScriptedCaller>(plan);
      n.door = startNode(game, n, "Kill Caller " + std::to_string(n.number));
      n.killAt = steadyNow() + std::uniform_real_distribution<double>(0.2, 40.0)(rng);
      killed.push_back(std::move(n));
    }
    const Tallies beforeKills = rc.tallies;
    runAll(killed, 600);
    int byKill = 0;
    for (const Node& n : killed) byKill += (n.exit && n.exit->status == -SIGKILL) ? 1 : 0;
    rc = checkRoster(game.path());
    for (const auto& p : rc.problems) std::printf("    %s\n", p.c_str());
    report(rc.ok, std::to_string(byKill) + " killed: " + std::to_string(rc.records) +
                      " records, every one whole, no owner twice");
    report(rc.wins == rc.losses, "wins " + std::to_string(rc.wins) + " = losses " + std::to_string(rc.losses) +
                                     " after the kills");
    reportAccounting("kills", beforeKills, rc, killed);
    report(scoresWhole(game.path(), why), "scores.fmt whole " + why);
  }
  if (!keep.empty()) fs::copy(game.path(), keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::printf("%s\n", failures == 0 ? "soak: every check holds" : "soak: SOME CHECKS FAILED");
  return failures == 0 ? 0 : 1;
}
