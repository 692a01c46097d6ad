// grapplon_bench: every figure of the door's cost beside its target. The in-process
// figures come from Google Benchmark (micro.cpp); the whole-process ones from the built
// door on a pseudo-terminal under /STDIO: processor time while it waits at the main menu
// (and what a loop polling without pause costs in the same time), the echo of a typed
// key, the time from exec to its first byte, its peak resident size, and the bytes of a
// match. Prints a table and writes results.json.
//
//   grapplon_bench [--out FILE] [--idle-seconds S] [--keys N] [benchmark flags]
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "door_run.h"
#include "micro.h"
#include "scripted_caller.h"
#include "verdict.h"

namespace grapplon::bench {
namespace {

namespace fs = std::filesystem;

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double cpuOf(const Exit& e) { return seconds(e.usage.ru_utime) + seconds(e.usage.ru_stime); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// The peak resident size of the process's own memory since its exec (VmHWM), in KiB;
// 0 once it has gone.
long highWaterKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Plays `caller` against `door` until it finishes, hangs up or gets lost; `peakKiB`, when
// given, keeps the door's highest VmHWM seen at its questions.
bool play(DoorRun& door, ScriptedCaller& caller, double limitSeconds, long* peakKiB = nullptr) {
  const double deadline = steadyNow() + limitSeconds;
  while (!caller.finished() && !caller.hangUpNow() && !caller.lost()) {
    if (steadyNow() > deadline || door.lineClosed()) return false;
    door.readSome(deadline - steadyNow());
    const size_t asked = caller.answered().size();
    const std::string typed = caller.next(door.received());
    if (peakKiB && caller.answered().size() != asked) *peakKiB = std::max(*peakKiB, highWaterKiB(door.pid()));
    if (!typed.empty()) door.send(typed);
  }
  return !caller.lost();
}

Exit finish(DoorRun& door, double seconds) {
  auto e = door.waitExit(seconds);
  if (!e) {
    door.kill(SIGKILL);
    e = door.waitExit(5);
  }
  if (!e) throw std::runtime_error("the door did not end");
  return *e;
}

// Exec to first byte, and to the cursor-position request.
void measureStart(const GameDir& game, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(90, "Start Timer");
  std::vector<double> first, query;
  bool queryFirst = true;
  for (int run = 0; run < 25; ++run) {
    DoorRun door(game.path(), {cfg, "/STDIO"});
    if (!door.readSome(5)) throw std::runtime_error("no first byte from the door");
    first.push_back(steadyNow() - door.startedAt());
    if (!door.expect(kCursorQuery, 5)) throw std::runtime_error("no cursor-position request");
    query.push_back(steadyNow() - door.startedAt());
    queryFirst = queryFirst && door.received().rfind(kCursorQuery, 0) == 0;
    door.hangUp();
    finish(door, 5);
  }
  out.push_back({"start: exec to first byte (median of 25)", percentile(first, 0.5) * 1e3, "ms", 10,
                 queryFirst ? "the first bytes are the cursor-position request"
                            : "the first bytes are the terminal check's own; ESC[6n follows at once"});
  out.push_back({"start: exec to ESC[6n complete (median)", percentile(query, 0.5) * 1e3, "ms", std::nullopt, ""});
}

// Keys typed at the name question, each timed from the write to its echo.
void measureEcho(const GameDir& game, int keys, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(91, "Echo Timer");
  DoorRun door(game.path(), {cfg, "/STDIO"});
  CallerPlan plan;
  plan.hangUpAt = "wrestler name";
  ScriptedCaller caller(plan);
  if (!play(door, caller, 30) || !caller.hangUpNow()) throw std::runtime_error("never reached the name question");
  std::vector<double> lat;
  lat.reserve(static_cast<size_t>(keys));
  const char letters[] = {'x', 'y', 'z'};
  for (int i = 0; i < keys; ++i) {
    const char key = letters[i % 3];
    const size_t from = door.received().size();
    const double t0 = steadyNow();
    door.send(std::string_view(&key, 1));
    for (;;) {
      if (door.received().find(key, from) != std::string::npos) break;
      if (steadyNow() - t0 > 5 || !door.readSome(5)) throw std::runtime_error("no echo within 5 s");
    }
    lat.push_back(steadyNow() - t0);
  }
  door.hangUp();
  finish(door, 5);
  out.push_back({"echo: key to echo, median of " + std::to_string(keys), percentile(lat, 0.5) * 1e3, "ms", 0.2, ""});
  out.push_back({"echo: key to echo, 99th percentile", percentile(lat, 0.99) * 1e3, "ms", 2, ""});
  out.push_back({"echo: key to echo, slowest", percentile(lat, 1.0) * 1e3, "ms", std::nullopt, ""});
}

// A child that polls without pausing for `window` seconds, measured as the door is.
pid_t startBusyLoop(double window) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    pollfd p{0, POLLIN, 0};
    const double end = steadyNow() + window;
    while (steadyNow() < end) ::poll(&p, 1, 0);
    ::_exit(0);
  }
  return pid;
}

struct Visit {
  Exit exit;
  std::string received;
  std::vector<Answered> answered;
};

// A returning caller who reaches the main menu, waits there `idle` seconds, and hangs up.
Visit waitAtMenu(const GameDir& game, const std::string& cfg, double idle, double* schedDelta) {
  DoorRun door(game.path(), {cfg, "/STDIO"});
  CallerPlan plan;
  plan.scoreboardChance = 0;
  plan.hangUpAt = "main menu";
  ScriptedCaller caller(plan);
  if (!play(door, caller, 60) || !caller.hangUpNow()) throw std::runtime_error("never reached the main menu");
  // The menu's last line comes before the question's own colour codes: let the door
  // finish sending (nothing more for a quarter second) before the window opens.
  while (door.readSome(0.25)) {
  }
  const double before = door.cpuSoFar();
  const size_t bytes = door.received().size();
  if (idle > 0) {
    // The window itself is a real wait: the line is drained the whole time.
    const double end = steadyNow() + idle;
    while (steadyNow() < end) door.readSome(end - steadyNow());
  }
  if (schedDelta) *schedDelta = door.cpuSoFar() - before;
  if (door.received().size() != bytes) {
    std::string shown;
    for (unsigned char c : door.received().substr(bytes, 200)) {
      if (c >= 32 && c < 127) shown += static_cast<char>(c);
      else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        shown += hex;
      }
    }
    throw std::runtime_error("the door sent bytes while the caller was idle: " + shown);
  }
  door.hangUp();
  return {finish(door, 5), door.received(), caller.answered()};
}

size_t offsetOf(const std::vector<Answered>& a, const std::string& label, size_t nth = 0, bool last = false) {
  std::optional<size_t> found;
  for (const auto& x : a) {
    if (x.label != label) continue;
    found = x.offset;
    if (!last && nth-- == 0) break;
  }
  if (!found) throw std::runtime_error("the visit had no " + label);
  return *found;
}

void measureSession(const GameDir& game, double idle, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(92, "Idle Timer");
  // A new caller's whole visit with one fought match: peak size and the match's bytes.
  DoorRun door(game.path(), {cfg, "/STDIO"});
  CallerPlan plan;
  plan.wrestlerName = "Idle Timer";
  plan.forfeitChance = 0;
  plan.scoreboardChance = 1;
  plan.seed = 11;
  ScriptedCaller caller(plan);
  long peakKiB = 0;
  if (!play(door, caller, 180, &peakKiB) || !caller.finished()) throw std::runtime_error("the scripted visit did not end");
  const Exit visit = finish(door, 5);
  if (visit.status != 0) throw std::runtime_error("the visit's door exited " + std::to_string(visit.status));
  const auto& a = caller.answered();
  const size_t screenFrom = offsetOf(a, "pause: introduction", 0, true);
  const size_t firstMove = offsetOf(a, "move");
  const size_t matchFrom = offsetOf(a, "main menu");
  const size_t matchTo = offsetOf(a, "scoreboard question", 1);
  out.push_back({"bytes: the match screen (ANSI)", static_cast<double>(firstMove - screenFrom), "bytes", std::nullopt,
                 "from the last introduction's ENTER to \"Please Select Move : \""});
  out.push_back({"bytes: a whole scripted match (ANSI)", static_cast<double>(matchTo - matchFrom), "bytes",
                 std::nullopt, "menu choice to the scoreboard question, " +
                                   std::to_string(std::count_if(a.begin(), a.end(), [](const Answered& x) { return x.label == "move"; })) +
                                   " moves"});
  out.push_back({"bytes: the whole visit (ANSI)", static_cast<double>(door.received().size()), "bytes", std::nullopt,
                 "creation, one match, two scoreboards, farewell"});

  // The same caller returns: to the menu and away at once, then to the menu and a wait.
  const Visit quick = waitAtMenu(game, cfg, 0, nullptr);
  double sched = 0;
  const pid_t busy = startBusyLoop(idle);
  const Visit slow = waitAtMenu(game, cfg, idle, &sched);
  int st = 0;
  rusage busyUsage{};
  ::wait4(busy, &st, 0, &busyUsage);
  const double busyCpu = seconds(busyUsage.ru_utime) + seconds(busyUsage.ru_stime);
  const double idleCpu = std::max(0.0, cpuOf(slow.exit) - cpuOf(quick.exit));
  const std::string window = std::to_string(static_cast<int>(idle)) + " s";
  out.push_back({"idle: CPU at the main menu for " + window, idleCpu, "s", 0.05 * idle / 30.0,
                 "wait4 of a visit with the wait less one without; scheduler count " + std::to_string(sched) + " s"});
  out.push_back({"idle: a loop polling without pause, " + window, busyCpu, "s", std::nullopt,
                 "the same wait done as a spin, measured the same way"});
  // ru_maxrss counts the memory of the process that started the door (Linux records the
  // old image's peak at exec, fork or vfork alike), so these measurements run before
  // the micro-benchmarks grow this process; VmHWM, the door's own peak since its exec,
  // is the figure, and ru_maxrss is printed beside it.
  const double maxrss = static_cast<double>(std::max({visit.usage.ru_maxrss, quick.exit.usage.ru_maxrss, slow.exit.usage.ru_maxrss})) / 1024.0;
  char note[160];
  std::snprintf(note, sizeof note, "VmHWM at the questions of a whole visit; wait4's ru_maxrss %.2f MiB", maxrss);
  out.push_back({"memory: peak resident size of one session", static_cast<double>(peakKiB) / 1024.0, "MiB", 8, note});
}

std::string jsonEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    o += c;
  }
  return o;
}

}  // namespace
}  // namespace grapplon::bench

int main(int argc, char** argv) {
  using namespace grapplon::bench;
  std::string outPath = "results.json";
  double idle = 30;
  int keys = 1000;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) outPath = argv[++i];
    else if (a == "--idle-seconds" && i + 1 < argc) idle = std::stod(argv[++i]);
    else if (a == "--keys" && i + 1 < argc) keys = std::stoi(argv[++i]);
    else rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());

  std::vector<Figure> figures;
  try {
    // The whole-process figures first, while this process is still small (see memory).
    TempDir dir("grapplon-bench-game");
    GameDir game(dir.path());
    std::vector<Figure> process;
    measureStart(game, process);
    measureEcho(game, keys, process);
    measureSession(game, idle, process);

    const auto micro = runMicroBenchmarks(restCount, rest.data());
    // A benchmark filtered away, or one that stopped with an error, has no figure.
    auto get = [&](const std::string& name) -> std::optional<double> {
      auto it = micro.find(name);
      if (it == micro.end()) return std::nullopt;
      return it->second;
    };
    auto scaled = [](std::optional<double> v, double by) { return v ? std::optional<double>(*v * by) : std::nullopt; };
    figures.push_back({"roster: findOwner, 100,000 records", scaled(get("findOwner/100000"), 1e3), "ms", 20, "the last record"});
    figures.push_back({"roster: recordResult", scaled(get("recordResult/100000"), 1e6), "us", 50, "random record of 100,000"});
    figures.push_back({"roster: recordResults (both sides)", scaled(get("recordResults/100000"), 1e6), "us", std::nullopt, "one lock"});
    figures.push_back({"roster: scoreboard of 10,000 wrestlers", scaled(get("scoreboard/10000"), 1e3), "ms", 100,
                       "both screens, pauses answered at once"});

    figures.insert(figures.end(), process.begin(), process.end());
  } catch (const std::exception& e) {
    std::cerr << "grapplon_bench: " << e.what() << "\n";
    return 1;
  }

  const Verdict verdict = judge(figures);
  std::printf("\n%-48s %12s %8s  %s\n", "figure", "measured", "target", "");
  std::printf("%s\n", std::string(80, '-').c_str());
  std::ostringstream json;
  json << "{\n  \"machine\": {\"nproc\": " << ::sysconf(_SC_NPROCESSORS_ONLN) << "},\n  \"figures\": [\n";
  for (size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    const Standing standing = standingOf(f);
    char measured[64], target[64];
    if (standing == Standing::unmeasured) std::snprintf(measured, sizeof measured, "-");
    else std::snprintf(measured, sizeof measured, "%.4g %s", *f.measured, f.unit.c_str());
    if (f.target) std::snprintf(target, sizeof target, "%.4g", *f.target);
    else std::snprintf(target, sizeof target, "-");
    std::printf("%-48s %12s %8s  %s\n", f.name.c_str(), measured, target, standingText(standing).c_str());
    if (!f.method.empty()) std::printf("    how: %s\n", f.method.c_str());
    if (!f.note.empty()) std::printf("    %s\n", f.note.c_str());
    json << "    {\"name\": \"" << jsonEscape(f.name) << "\", \"measured\": ";
    if (standing == Standing::unmeasured) json << "null"; else json << *f.measured;
    json << ", \"unit\": \"" << f.unit << "\", \"target\": ";
    if (f.target) json << *f.target; else json << "null";
    json << ", \"standing\": \"" << (standing == Standing::information ? "information" : standingText(standing))
         << "\", \"method\": \"" << jsonEscape(f.method) << "\", \"note\": \"" << jsonEscape(f.note) << "\"}"
         << (i + 1 < figures.size() ? "," : "") << "\n";
  }
  json << "  ],\n  \"all_targets_met\": " << (verdict.holds() ? "true" : "false") << "\n}\n";
  std::ofstream(outPath) << json.str();
  std::printf("\nwritten to %s\n%s\n", outPath.c_str(), verdict.summary().c_str());
  return verdict.holds() ? 0 : 1;
}
