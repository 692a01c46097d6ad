// grapplon_bench: every figure of the door's cost beside its target. The in-process
// figures come from Google Benchmark (micro.cpp); the whole-process ones from the built
// door on a pseudo-terminal under /STDIO: processor time and wake-ups while it waits at
// the main menu (the wake-ups on a serial port too), the echo of a typed key (back to back and with a caller's gaps, beside
// two classic read loops measured the same way in the same run), the time from exec to
// its first byte, its peak resident size on small and large rosters, and the bytes of a
// match. Every figure says in one line how it was measured. Prints a table, writes
// results.json, and exits 1 when a figure misses its target or was never measured.
//
//   grapplon_bench [--out FILE] [--idle-seconds S] [--keys N] [--no-scale] [benchmark flags]
//   grapplon_bench --echo-peer spin|nap|block   (one of the reference loops, on its terminal)
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "door_run.h"
#include "league_bench.h"
#include "lean_bench.h"
#include "micro.h"
#include "platform/files.h"
#include "roster/player_file.h"
#include "roster_writer.h"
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

// A number field of /proc/PID/status ("VmHWM:" in KiB, "voluntary_ctxt_switches:" …);
// -1 once the process has gone.
long statusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

// The peak resident size of the process's own memory since its exec (VmHWM), in KiB.
long highWaterKiB(pid_t pid) { return std::max(0L, statusField(pid, "VmHWM:")); }

std::string fixed(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// The write-like system calls the process has made so far ("syscw" of /proc/PID/io);
// -1 once it has gone.
long writeCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("syscw:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Plays `caller` against `door` until it finishes, hangs up or gets lost; `peakKiB`, when
// given, keeps the door's highest VmHWM seen at its questions; `writes`, when given, gets
// the door's write calls so far at each question answered, in the order of answered().
bool play(DoorRun& door, ScriptedCaller& caller, double limitSeconds, long* peakKiB = nullptr,
          std::vector<long>* writes = nullptr) {
  const double deadline = steadyNow() + limitSeconds;
  while (!caller.finished() && !caller.hangUpNow() && !caller.lost()) {
    if (steadyNow() > deadline || door.lineClosed()) return false;
    door.readSome(deadline - steadyNow());
    const size_t asked = caller.answered().size();
    const std::string typed = caller.next(door.received());
    if (caller.answered().size() != asked) {
      if (peakKiB) *peakKiB = std::max(*peakKiB, highWaterKiB(door.pid()));
      if (writes) writes->resize(caller.answered().size(), writeCalls(door.pid()));
    }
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


// What every whole-process figure has in common.
constexpr const char* kDoorProcess = "the Release door spawned under /STDIO in a game directory with a DOOR.SYS";

// Exec to first byte, and to the cursor-position request.
void measureStart(const GameDir& game, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(90, "Start Timer");
  std::vector<double> first, query, pause, version;
  bool queryFirst = true;
  for (int run = 0; run < 25; ++run) {
    // The same program started just before to print its version: what any start of it
    // costs on the machine at that moment (the exec, the libraries, the loader).
    {
      DoorRun v(game.path(), {"--version"});
      if (!v.readSome(5)) throw std::runtime_error("no version from the door");
      version.push_back(steadyNow() - v.startedAt());
      finish(v, 5);
    }
    DoorRun door(game.path(), {cfg, "/STDIO"});
    if (!door.readSome(5)) throw std::runtime_error("no first byte from the door");
    first.push_back(steadyNow() - door.startedAt());
    if (!door.expect(kCursorQuery, 5)) throw std::runtime_error("no cursor-position request");
    query.push_back(steadyNow() - door.startedAt());
    queryFirst = queryFirst && door.received().rfind(kCursorQuery, 0) == 0;
    // The terminal answers the request at once; the door's first pause follows.
    if (!door.expect("to Continue", 10)) throw std::runtime_error("no first pause");
    pause.push_back(steadyNow() - door.startedAt());
    door.hangUp();
    finish(door, 5);
  }
  const std::string method = std::string(kDoorProcess) +
                             "; line: a new pseudo-terminal; from just before posix_spawn to the first byte read on "
                             "the caller's side; roster: the bench's own few wrestlers; median of 25 starts";
  out.push_back({"start: exec to first byte (median of 25)", percentile(first, 0.5) * 1e3, "ms", std::nullopt, method,
                 queryFirst ? "the first bytes are the cursor-position request"
                            : "the first bytes are the terminal check's own; ESC[6n follows at once"});
  // The machine's own part of a start (the exec and the loader, slower on a busy machine)
  // is the same for `grapplon --version`, started just before each session: what the
  // door adds for the session is held to 10 ms.
  std::vector<double> own;
  for (size_t i = 0; i < first.size(); ++i) own.push_back(first[i] - version[i]);
  out.push_back({"start: exec to first byte, the session's own part (median)",
                 std::max(0.0, percentile(own, 0.5)) * 1e3, "ms", 10,
                 "each start above less the start of `grapplon --version` (exec to its first byte) just before it",
                 "grapplon --version: " + fixed(percentile(version, 0.5) * 1e3, 2) + " ms at the median"});
  out.push_back({"start: exec to ESC[6n complete (median)", percentile(query, 0.5) * 1e3, "ms", std::nullopt,
                 "as the first byte, to the end of the cursor-position request", ""});
  out.push_back({"start: exec to the first pause, ANSI caller (median)", percentile(pause, 0.5) * 1e3, "ms", 500,
                 "as the first byte, the caller's terminal answering ESC[6n at once, to \"to Continue\" of the "
                 "first pause",
                 "worst of 25: " + fixed(*std::max_element(pause.begin(), pause.end()) * 1e3, 0) + " ms"});
}

// ---- the echo of a key

// Three ways a program can read its caller's keys, run as this program with
// --echo-peer on their own terminal: a loop that reads without ever sleeping (spin), one
// that naps 10 ms each time nothing came (nap: the usual door-kit fix for the spinning
// one), and one that sleeps in poll until a key comes (block: what a door that waits
// as it should does, with nothing else to do). Each echoes what it reads, as a door
// echoes a typed character.
int runEchoPeer(const std::string& kind) {
  termios t{};
  if (::tcgetattr(0, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(0, TCSANOW, &t);
  }
  ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
  const bool nap = kind == "nap", block = kind == "block";
  const timespec tenMs{0, 10'000'000};
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) {
      if (::write(1, buf, static_cast<size_t>(n)) != n) return 1;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return 0;  // the caller hung up
    if (nap) ::nanosleep(&tenMs, nullptr);
    if (block) {
      pollfd p{0, POLLIN, 0};
      ::poll(&p, 1, -1);
    }
  }
}

std::string selfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program's own path");
  return std::string(path, static_cast<size_t>(n));
}

// One key written to `to`, timed to the first byte it sends back.
double timeOneKey(DoorRun& to, char key) {
  const size_t from = to.received().size();
  const double t0 = steadyNow();
  to.send(std::string_view(&key, 1));
  while (to.received().size() == from) {
    if (steadyNow() - t0 > 5 || to.lineClosed()) throw std::runtime_error("no echo within 5 s");
    to.readSome(5);
  }
  return steadyNow() - t0;
}

// Reads whatever any of `runs` sends until `until`.
void drainUntil(const std::vector<DoorRun*>& runs, double until) {
  for (;;) {
    const double left = until - steadyNow();
    std::vector<pollfd> p;
    for (DoorRun* r : runs)
      if (!r->lineClosed()) p.push_back({r->terminal(), POLLIN, 0});
    if (::poll(p.data(), p.size(), left <= 0 ? 0 : static_cast<int>(left * 1000) + 1) <= 0 && left <= 0) return;
    for (DoorRun* r : runs) r->takeAvailable();
    if (steadyNow() >= until) return;
  }
}

// The letter of key i, then a backspace, over and over, so an answer field never fills.
char keyOf(int i) { return i % 2 == 0 ? 'x' : '\b'; }

// `keys` keys back to back, each timed to the first byte back.
std::vector<double> backToBack(DoorRun& run, int keys) {
  drainUntil({&run}, steadyNow() + 0.05);
  std::vector<double> lat;
  lat.reserve(static_cast<size_t>(keys));
  for (int i = 0; i < keys; ++i) lat.push_back(timeOneKey(run, keyOf(i)));
  return lat;
}

// As a caller types, to several programs at once: after each random 0-12 ms gap (every
// line drained meanwhile) every program gets one key, one after the other as each
// answers, the order turning by one each round. So each program sees a caller's gaps
// between its own keys, the programs are measured in the same moments, and whatever
// the machine does then falls on all of them alike. Result: each program's times, in
// the order of `runs`.
std::vector<std::vector<double>> gappedInTurn(const std::vector<DoorRun*>& runs, int keys) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> gap(0, 0.012);
  std::vector<std::vector<double>> lat(runs.size());
  drainUntil(runs, steadyNow() + 0.05);
  for (int i = 0; i < keys; ++i) {
    drainUntil(runs, steadyNow() + gap(rng));
    for (size_t j = 0; j < runs.size(); ++j) {
      const size_t k = (static_cast<size_t>(i) + j) % runs.size();
      lat[k].push_back(timeOneKey(*runs[k], keyOf(i)));
    }
  }
  return lat;
}

struct EchoRun {
  std::vector<double> backToBack, gapped;
};

std::string ratioNote(double door, double block, double spin, double nap) {
  return fixed(door / block, 2) + "x the loop that sleeps in poll (" + fixed(block * 1e3, 3) + " ms), " +
         fixed(door / spin, 2) + "x the never-sleeping loop (" + fixed(spin * 1e3, 3) + " ms), " +
         fixed(door / nap, 2) + "x the 10 ms napper (" + fixed(nap * 1e3, 3) + " ms)";
}

// The door and the three reference loops, each on its own pseudo-terminal: first each
// back to back on its own, then all four as a caller types, key by key in turn. The
// caller's figure is the gapped one, held to the loop that sleeps in poll measured in the
// same moments; each figure is also given as a ratio to the three loops.
void measureEcho(const GameDir& game, int keys, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(91, "Echo Timer");
  DoorRun doorRun(game.path(), {cfg, "/STDIO"});
  {
    CallerPlan plan;
    plan.hangUpAt = "wrestler name";
    ScriptedCaller caller(plan);
    if (!play(doorRun, caller, 30) || !caller.hangUpNow()) throw std::runtime_error("never reached the name question");
  }
  DoorRun blockRun(game.path(), {"--echo-peer", "block"}, selfPath());
  DoorRun spinRun(game.path(), {"--echo-peer", "spin"}, selfPath());
  DoorRun napRun(game.path(), {"--echo-peer", "nap"}, selfPath());
  const std::vector<DoorRun*> runs{&doorRun, &blockRun, &spinRun, &napRun};
  std::vector<EchoRun> r(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) r[i].backToBack = backToBack(*runs[i], keys);
  auto gapped = gappedInTurn(runs, keys);
  for (size_t i = 0; i < runs.size(); ++i) r[i].gapped = std::move(gapped[i]);
  for (DoorRun* run : runs) {
    run->hangUp();
    finish(*run, 5);
  }
  const EchoRun &door = r[0], &block = r[1], &spin = r[2], &nap = r[3];

  const std::string n = std::to_string(keys);
  const std::string line = "; line: its pseudo-terminal, the caller's side writing ";
  const std::string door0 = std::string(kDoorProcess) + ", at the wrestler name question" + line;
  const std::string block0 = "this program as a read loop that sleeps in poll (--echo-peer block), raw mode" + line;
  const std::string spin0 = "this program as a read loop that never sleeps (--echo-peer spin), raw mode" + line;
  const std::string nap0 = "this program as a read loop that naps 10 ms a pass (--echo-peer nap), raw mode" + line;
  const std::string gapped0 = n + " keys (letter, backspace) after random 0-12 ms gaps, each timed to the first byte "
                                  "back; after each gap a key to the door and each loop in turn";
  const std::string b2b = n + " keys (letter, backspace) back to back, each timed to the first byte back";
  const std::string roster = "; roster: the bench's own few wrestlers";
  auto add = [&](const std::string& name, const std::vector<double> EchoRun::*which, double p,
                 std::optional<double> target, const std::string& method) {
    const double value = percentile(door.*which, p);
    out.push_back({name, value * 1e3, "ms", target, method,
                   ratioNote(value, percentile(block.*which, p), percentile(spin.*which, p),
                             percentile(nap.*which, p))});
  };
  // What a program takes on top of the loop asleep in poll, key by key: each round's key
  // to it less the same round's key to the loop.
  auto ownPart = [&](const EchoRun& program) {
    std::vector<double> d;
    for (size_t i = 0; i < program.gapped.size() && i < block.gapped.size(); ++i)
      d.push_back(program.gapped[i] - block.gapped[i]);
    return d;
  };
  const std::vector<double> doorPart = ownPart(door), napPart = ownPart(nap);
  // A key that comes after a pause finds a reader that sleeps asleep, and the machine's
  // wake-up is in its time, as large as everything else the door does for a key and
  // changing from minute to minute with the machine's load: held to the never-sleeping
  // loop (which pays no wake-up) the door scores 1.5-2.7 times it, to the loop asleep in
  // poll (which pays the same wake-up and does nothing else) 1.6-2.1 times, from run to
  // run on a shared machine, while the difference stays put. So the caller's figures held
  // to a target are the door's own part: each key to the door less the same round's key
  // to the loop asleep in poll, measured in the same moments, so that whatever the
  // machine does then falls on both: at most 0.2 ms at the median (the back-to-back
  // budget). At the 99th percentiles (as typed and back to back) a busy machine's
  // scheduler shows: with a busy loop on every processor, a reader that takes more
  // processor time a key than its neighbours (the door, some 20 system calls a key) is
  // made to wait a slice of about 3 ms now and then, up to 5.8 ms there in those runs; the
  // target there, 20 ms, is for a door that stalls one key in a hundred (a write flushed
  // to disk now and then), and the medians catch one that naps. A door faster than the
  // loop counts as 0.
  auto part = [&](const std::string& name, const std::vector<double>& d, double p, double target,
                  const std::string& who) {
    const double v = percentile(d, p);
    out.push_back({name, std::max(0.0, v) * 1e3, "ms", target,
                   "each round's key to " + who + " less the same round's key to --echo-peer block, as a caller "
                   "types (above)",
                   v < 0 ? "the loop was the slower by " + fixed(-v * 1e3, 3) + " ms" : ""});
  };
  add("echo: as a caller types, median", &EchoRun::gapped, 0.5, std::nullopt, door0 + gapped0 + roster);
  part("echo: as a caller types, the door's own part, median", doorPart, 0.5, 0.2, "the door");
  add("echo: as a caller types, 99th percentile", &EchoRun::gapped, 0.99, std::nullopt, door0 + gapped0 + roster);
  part("echo: as a caller types, the door's own part, 99th", doorPart, 0.99, 20, "the door");
  add("echo: as a caller types, slowest", &EchoRun::gapped, 1.0, std::nullopt, door0 + gapped0 + roster);
  add("echo: back to back, median", &EchoRun::backToBack, 0.5, 0.2, door0 + b2b + roster);
  add("echo: back to back, 99th percentile", &EchoRun::backToBack, 0.99, 20, door0 + b2b + roster);
  out.push_back({"echo peer: loop asleep in poll, as typed, median", percentile(block.gapped, 0.5) * 1e3, "ms",
                 std::nullopt, block0 + gapped0, ""});
  out.push_back({"echo peer: never-sleeping loop, as typed, median", percentile(spin.gapped, 0.5) * 1e3, "ms",
                 std::nullopt, spin0 + gapped0, ""});
  out.push_back({"echo peer: 10 ms napper, as typed, median", percentile(nap.gapped, 0.5) * 1e3, "ms", std::nullopt,
                 nap0 + gapped0, ""});
  // The instrument itself: the 10 ms napper, measured as the door is, must miss the
  // door's target. As an "at most" figure: the target over the napper's own part, under
  // 1 when the napper fails.
  const double napMedian = percentile(napPart, 0.5);
  out.push_back({"echo check: the target over the 10 ms napper's own part", 0.2e-3 / std::max(napMedian, 1e-9), "x", 1,
                 "0.2 ms over the median of each round's key to --echo-peer nap less the same round's key to "
                 "--echo-peer block: under 1 when the napper, measured as the door is, misses the door's target",
                 "the napper's own part " + fixed(napMedian * 1e3, 3) + " ms"});
}

// ---- a paste far longer than any answer

// 10 MB without a blank pasted at the wrestler name question, then ENTER: the door's
// processor time from the first byte to the next question.
void measurePaste(const GameDir& game, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(89, "Paste Caller");
  DoorRun door(game.path(), {cfg, "/STDIO"});
  CallerPlan plan;
  plan.hangUpAt = "wrestler name";
  ScriptedCaller caller(plan);
  if (!play(door, caller, 30) || !caller.hangUpNow()) throw std::runtime_error("never reached the name question");
  const double before = door.cpuSoFar();
  // Written as the line takes it, reading what comes back meanwhile, as a caller's
  // terminal does (the echo of the first part would fill the line otherwise).
  std::string paste(10 * 1000 * 1000, 'x');
  paste += '\r';
  std::string_view left = paste;
  const double deadline = steadyNow() + 120;
  while (!left.empty() && steadyNow() < deadline && !door.lineClosed()) {
    pollfd p{door.terminal(), POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    if (p.revents & POLLIN) door.readSome(0);
    if (p.revents & POLLOUT) {
      const ssize_t n = ::write(door.terminal(), left.data(), std::min<size_t>(left.size(), 65536));
      if (n > 0) left.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (!left.empty()) throw std::runtime_error("the door stopped taking the paste");
  if (!door.expect("wish to have: ", 120)) throw std::runtime_error("the next question never came");
  const double cpu = door.cpuSoFar() - before;
  door.hangUp();
  finish(door, 5);
  out.push_back({"paste: 10 MB at a question, processor time", cpu, "s", 1,
                 std::string(kDoorProcess) + ", at the wrestler name question; line: its pseudo-terminal, 10 MB of "
                 "one letter and ENTER written as fast as it takes them; to the next question",
                 ""});
}

// ---- the terminal check under a flood

// From the spawn the caller's side writes one letter (never "[") as fast as the line
// takes it, reading what comes back meanwhile but never answering the cursor-position
// request, until the title that follows the terminal check shows: the check's two tries
// of 2 seconds must end on time whatever arrives, and cost little while they read the
// flood. Then the first pause is waited for, without the flood (at a question the door
// reads a flood as the paste it is: that is the paste's figure).
void measureFlood(const GameDir& game, std::vector<Figure>& out) {
  const std::string cfg = game.addNode(88, "Flood Caller");
  DoorRun door(game.path(), {cfg, "/STDIO"});
  door.answerCursorQuery(false);
  const std::string flood(65536, 'x');
  const std::string title = "Multi-Node Wrestling";
  const double deadline = steadyNow() + 60;
  while (door.received().find(title) == std::string::npos) {
    if (steadyNow() > deadline || door.lineClosed()) throw std::runtime_error("the flood held the door in its terminal check");
    pollfd p{door.terminal(), POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    if (p.revents & POLLIN) door.readSome(0);
    if ((p.revents & POLLOUT) && ::write(door.terminal(), flood.data(), flood.size()) < 0 && errno != EAGAIN &&
        errno != EINTR)
      throw std::runtime_error("the line would not take the flood");
  }
  const double cpu = door.cpuSoFar();
  if (!door.expect("to Continue", 10)) throw std::runtime_error("no first pause after the terminal check");
  const double took = steadyNow() - door.startedAt();
  door.hangUp();
  finish(door, 5);
  const std::string method = std::string(kDoorProcess) +
                             "; line: its pseudo-terminal, the caller's side writing one letter as fast as the line "
                             "takes it from the spawn until the title after the check, reading what comes back, never "
                             "answering ESC[6n; roster: the bench's own few wrestlers";
  // Targets: the check's two unanswered tries of 2 s and the start's half second; and an
  // eighth of those 4 s of processor time (before: 3 to 3.8 s of it on this machine, a
  // whole core through the check, which a reader slower than the flood never left). The
  // door takes a few hundredths. The first pause puts the title on the line before it
  // reads a key; when it did so only at its first wait, the flood put that off by a
  // second or more, the pause reading it as a paste all the while.
  out.push_back({"terminal check under a flood: spawn to the first pause", took, "s", 4.5,
                 method + "; from just before posix_spawn to \"to Continue\" of the first pause",
                 "the check's two tries of 2 s, unanswered, and the start"});
  out.push_back({"terminal check under a flood: processor time through the check", cpu, "s", 0.5,
                 method + "; the door's processor time (user + system) from its exec to the title after the check", ""});
}

// ---- waiting at the main menu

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
  double schedCpu = 0;         // the scheduler's count over the wait
  long wakeUps = -1;           // voluntary context switches over the wait
  long involuntary = -1;       // and the others
  // The most voluntary context switches in any 60 s of the wait (from a reading each
  // second); -1 when the wait is shorter than a minute or a reading failed.
  long worstMinute = -1;
};

// On a serial line a caller's silence brings the port refresh at 50-55 s and again at
// 110-115 s: up to three refreshes, each woken for and each ending a 2 s wait, all of
// them in one minute at most. That work is the line's own; a seventh wake-up in a minute
// would be something else.
constexpr double kSerialWorstMinute = 6;

// The most that `counts` (a reading each second) grew in any 60 of them; -1 when there
// are not 61 readings or one failed.
long worstMinuteOf(const std::vector<long>& counts) {
  constexpr size_t kMinute = 60;
  if (counts.size() <= kMinute || std::find(counts.begin(), counts.end(), -1L) != counts.end()) return -1;
  long worst = 0;
  for (size_t i = 0; i + kMinute < counts.size(); ++i) worst = std::max(worst, counts[i + kMinute] - counts[i]);
  return worst;
}

// Bytes as text for a message: the printable ones as they are, the others in hex.
std::string printable(std::string_view bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) shown += static_cast<char>(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

// A returning caller who reaches the main menu, waits there `idle` seconds, and hangs up.
// With `serial` the caller's terminal is the door's COM1:, a serial port it opens by
// name (and closes and opens again in the port refresh), not its standard input/output.
Visit waitAtMenu(const GameDir& game, const std::string& cfg, double idle, bool serial = false) {
  DoorRun door(game.path(), serial ? std::vector<std::string>{cfg} : std::vector<std::string>{cfg, "/STDIO"}, {},
               serial);
  CallerPlan plan;
  plan.scoreboardChance = 0;
  plan.hangUpAt = "main menu";
  ScriptedCaller caller(plan);
  if (!play(door, caller, 60) || !caller.hangUpNow()) {
    // What the caller last saw, and how the door stood, say where it stopped.
    const std::string& got = door.received();
    const std::string shown = printable(std::string_view(got).substr(got.size() - std::min<size_t>(got.size(), 160)));
    const std::string last = caller.answered().empty() ? "none" : caller.answered().back().label;
    throw std::runtime_error(std::string(serial ? "on the serial line, " : "") + "never reached the main menu (" +
                             (caller.lost() ? "the caller was lost" : door.lineClosed() ? "the line closed" : "a minute passed") +
                             "; questions answered: " + std::to_string(caller.answered().size()) + ", the last " + last +
                             "; the last bytes: " + shown + ")");
  }
  // The menu's last line comes before the question's own colour codes: let the door
  // finish sending (nothing more for a quarter second) before the window opens.
  while (door.readSome(0.25)) {
  }
  const double before = door.cpuSoFar();
  const long woke = statusField(door.pid(), "voluntary_ctxt_switches:");
  const long pushed = statusField(door.pid(), "nonvoluntary_ctxt_switches:");
  const size_t bytes = door.received().size();
  Visit v;
  if (idle > 0) {
    // The window itself is a real wait: the line is drained the whole time, and the
    // door's count read once a second (reading /proc wakes nothing in the door).
    std::vector<long> counts{woke};
    const double start = steadyNow();
    const double end = start + idle;
    for (int second = 1; start + second <= end; ++second) {
      while (steadyNow() < start + second) door.readSome(start + second - steadyNow());
      counts.push_back(statusField(door.pid(), "voluntary_ctxt_switches:"));
    }
    while (steadyNow() < end) door.readSome(end - steadyNow());
    v.worstMinute = worstMinuteOf(counts);
  }
  v.schedCpu = door.cpuSoFar() - before;
  const long wokeAfter = statusField(door.pid(), "voluntary_ctxt_switches:");
  const long pushedAfter = statusField(door.pid(), "nonvoluntary_ctxt_switches:");
  if (woke >= 0 && wokeAfter >= 0) v.wakeUps = wokeAfter - woke;
  if (pushed >= 0 && pushedAfter >= 0) v.involuntary = pushedAfter - pushed;
  if (door.received().size() != bytes) {
    throw std::runtime_error("the door sent bytes while the caller was idle: " +
                             printable(std::string_view(door.received()).substr(bytes, 200)));
  }
  door.hangUp();
  v.exit = finish(door, 5);
  v.received = door.received();
  v.answered = caller.answered();
  return v;
}

// Where in `a` the nth answer to `label` stands.
size_t indexOf(const std::vector<Answered>& a, const std::string& label, size_t nth = 0) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].label == label && nth-- == 0) return i;
  throw std::runtime_error("the visit had no " + label);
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

// A new caller's whole visit with one fought match, the door's chances fixed so that the
// match is the same on every run; with `eachPiece` the door writes every piece of output
// on its own (GRAPPLON_WRITE_EACH_PIECE), as it once did.
struct ScriptedVisit {
  std::vector<Answered> answered;
  std::vector<long> writes;  // the door's write calls at each question answered
  std::string received;
  long peakKiB = 0;
  Exit exit;
  size_t matchFrom = 0, matchTo = 0;  // the menu choice to the scoreboard question, in bytes
  long matchWrites = 0;
};

ScriptedVisit scriptedVisit(const GameDir& game, const std::string& cfg, bool eachPiece) {
  ::setenv("GRAPPLON_FIXED_RANDOM", "11", 1);
  if (eachPiece) ::setenv("GRAPPLON_WRITE_EACH_PIECE", "1", 1);
  DoorRun door(game.path(), {cfg, "/STDIO"});
  ::unsetenv("GRAPPLON_FIXED_RANDOM");
  ::unsetenv("GRAPPLON_WRITE_EACH_PIECE");
  CallerPlan plan;
  plan.wrestlerName = "Idle Timer";
  plan.forfeitChance = 0;
  plan.scoreboardChance = 1;
  plan.seed = 11;
  ScriptedCaller caller(plan);
  ScriptedVisit v;
  if (!play(door, caller, 180, &v.peakKiB, &v.writes) || !caller.finished())
    throw std::runtime_error("the scripted visit did not end");
  v.exit = finish(door, 5);
  if (v.exit.status != 0) throw std::runtime_error("the visit's door exited " + std::to_string(v.exit.status));
  v.answered = caller.answered();
  v.received = door.received();
  const auto& a = v.answered;
  const size_t menuAt = indexOf(a, "main menu");
  size_t questionAt = menuAt;
  while (questionAt < a.size() && a[questionAt].label != "scoreboard question") ++questionAt;
  if (questionAt == a.size()) throw std::runtime_error("no scoreboard question after the match");
  v.matchFrom = a[menuAt].offset;
  v.matchTo = a[questionAt].offset;
  v.matchWrites = v.writes.at(questionAt) - v.writes.at(menuAt);
  return v;
}

// `matchBytes` gets the whole match's bytes, for the lean line's figures to be held to.
void measureSession(const GameDir& game, double idle, std::vector<Figure>& out, std::string& matchBytes) {
  const std::string cfg = game.addNode(92, "Idle Timer");
  // The same visit first in a game directory of its own (the same roster), the door
  // writing every piece on its own: the baseline the gathered line is measured against.
  TempDir baselineDir("grapplon-bench-baseline");
  GameDir baselineGame(baselineDir.path());
  const ScriptedVisit before = scriptedVisit(baselineGame, baselineGame.addNode(92, "Idle Timer"), true);
  const ScriptedVisit v = scriptedVisit(game, cfg, false);
  const auto& a = v.answered;
  const size_t screenFrom = offsetOf(a, "pause: introduction", 0, true);
  const size_t firstMove = offsetOf(a, "move");
  const std::string visitMethod = std::string(kDoorProcess) +
                                  "; line: its pseudo-terminal, a scripted new caller in ANSI; roster: the bench's own "
                                  "few wrestlers; ";
  const std::string fixedChances = "; chances fixed (GRAPPLON_FIXED_RANDOM=11)";
  const long moves = std::count_if(a.begin(), a.end(), [](const Answered& x) { return x.label == "move"; });
  const std::string beforeMatch = before.received.substr(before.matchFrom, before.matchTo - before.matchFrom);
  const std::string match = v.received.substr(v.matchFrom, v.matchTo - v.matchFrom);
  matchBytes = match;
  // Bytes that differ from the piece-at-a-time match (a different length counts as well).
  size_t differing = std::max(match.size(), beforeMatch.size()) - std::min(match.size(), beforeMatch.size());
  for (size_t i = 0; i < std::min(match.size(), beforeMatch.size()); ++i) differing += match[i] != beforeMatch[i];
  out.push_back({"bytes: the match screen (ANSI)", static_cast<double>(firstMove - screenFrom), "bytes", std::nullopt,
                 visitMethod + "from the last introduction's ENTER to \"Please Select Move : \"", ""});
  // The caller's byte stream is the contract: the target is the same match's bytes with
  // every piece written on its own, and any byte that differs is a miss.
  out.push_back({"bytes: a whole scripted match (ANSI)", static_cast<double>(match.size()), "bytes",
                 static_cast<double>(beforeMatch.size()),
                 visitMethod + "the menu choice to the scoreboard question" + fixedChances +
                     "; target: the same match written a piece at a time (GRAPPLON_WRITE_EACH_PIECE)",
                 std::to_string(moves) + " moves"});
  out.push_back({"bytes: differing from the match a piece at a time", static_cast<double>(differing), "bytes", 0,
                 visitMethod + "the two matches above compared byte for byte", ""});
  out.push_back({"writes: a whole scripted match (ANSI)", static_cast<double>(v.matchWrites), "writes",
                 static_cast<double>(before.matchWrites) / 10.0,
                 visitMethod + "the door's write calls (/proc/PID/io syscw, roster writes included) from the menu "
                               "choice to the scoreboard question" + fixedChances +
                     "; target: a tenth of the same match written a piece at a time",
                 std::to_string(before.matchWrites) + " a piece at a time; " +
                     fixed(static_cast<double>(v.matchTo - v.matchFrom) / static_cast<double>(std::max(1L, v.matchWrites)), 0) +
                     " bytes a write"});
  out.push_back({"bytes: the whole visit (ANSI)", static_cast<double>(v.received.size()), "bytes", std::nullopt,
                 visitMethod + "creation, one match, two scoreboards, farewell", ""});
  const Exit& visit = v.exit;
  const long peakKiB = v.peakKiB;

  // The same caller returns: to the menu and away at once, then to the menu and a wait;
  // the same wait on a serial line runs beside it on a node of its own.
  const Visit quick = waitAtMenu(game, cfg, 0);
  const std::string serialCfg = game.addNode(93, "Idle Timer");
  auto serialWait = std::async(std::launch::async, [&] { return waitAtMenu(game, serialCfg, idle, true); });
  const pid_t busy = startBusyLoop(idle);
  const Visit slow = waitAtMenu(game, cfg, idle);
  int st = 0;
  rusage busyUsage{};
  ::wait4(busy, &st, 0, &busyUsage);
  const double busyCpu = seconds(busyUsage.ru_utime) + seconds(busyUsage.ru_stime);
  const double idleCpu = std::max(0.0, cpuOf(slow.exit) - cpuOf(quick.exit));
  const std::string window = fixed(idle, 0) + " s";
  const std::string silent = "a returning caller silent at the main menu for " + window + "; roster: the bench's own few wrestlers; ";
  const std::string idleMethod = std::string(kDoorProcess) + "; line: its pseudo-terminal, " + silent;
  out.push_back({"idle: CPU at the main menu for " + window, idleCpu, "s", 0.05 * idle / 30.0,
                 idleMethod + "wait4's user+system time of that visit less the same visit without the wait",
                 "the scheduler's own count over the window: " + fixed(slow.schedCpu, 4) + " s"});
  // The worst whole minute of the window; a window shorter than a minute has none, and
  // its count is scaled to a minute instead (a quick look, said so in the method).
  auto perMinute = [&](const Visit& v) -> std::optional<double> {
    if (idle >= 60) return v.worstMinute >= 0 ? std::optional<double>(static_cast<double>(v.worstMinute)) : std::nullopt;
    if (v.wakeUps >= 0 && idle > 0) return static_cast<double>(v.wakeUps) * 60.0 / idle;
    return std::nullopt;
  };
  const std::string worstMethod = idle >= 60 ? "voluntary context switches (/proc/PID/status, read each second) in the "
                                               "worst 60 s of the window"
                                             : "voluntary context switches (/proc/PID/status) over the window, per 60 s "
                                               "(shorter than a minute: no whole minute to take)";
  auto whole = [&](const Visit& v) -> std::optional<double> {
    if (v.wakeUps < 0 || idle <= 0) return std::nullopt;
    return static_cast<double>(v.wakeUps);
  };
  out.push_back({"idle: wake-ups in the worst idle minute", perMinute(slow), "", 4,
                 idleMethod + worstMethod + "; nothing is due: the status block is seen by nobody (no monitor "
                                            "watches) and standard input/output has no port to refresh",
                 std::to_string(slow.wakeUps) + " in the whole " + window});
  out.push_back({"idle: wake-ups over the whole " + window, whole(slow), "", std::nullopt,
                 idleMethod + "voluntary context switches over the window",
                 std::to_string(slow.involuntary) + " involuntary"});
  const Visit serial = serialWait.get();
  const std::string serialMethod = "the Release door spawned without /STDIO in a game directory with a DOOR.SYS "
                                   "saying COM1:; line: its pseudo-terminal, named to it as COM1 and opened by name "
                                   "as a serial port, " + silent;
  out.push_back({"idle, serial line: wake-ups in the worst idle minute", perMinute(serial), "", kSerialWorstMinute,
                 serialMethod + worstMethod + "; the port refresh at 50-55 s and 110-115 s of silence closes and "
                                              "opens the port up to three times, each woken for and each ending a 2 s "
                                              "wait: the target is that work's own six",
                 std::to_string(serial.wakeUps) + " in the whole " + window});
  out.push_back({"idle: a loop polling without pause, " + window, busyCpu, "s", std::nullopt,
                 "a child of this program calling poll with timeout 0 for the same window, measured by wait4", ""});
  // ru_maxrss counts the memory of the process that started the door (Linux records the
  // old image's peak at exec, fork or vfork alike), so these measurements run before
  // the micro-benchmarks grow this process; VmHWM, the door's own peak since its exec,
  // is the figure, and ru_maxrss is printed beside it.
  const double maxrss = static_cast<double>(std::max({visit.usage.ru_maxrss, quick.exit.usage.ru_maxrss, slow.exit.usage.ru_maxrss})) / 1024.0;
  out.push_back({"memory: peak of a new caller's visit", static_cast<double>(peakKiB) / 1024.0, "MiB", 8,
                 visitMethod + "the door's VmHWM read at every question of creation, a match and both scoreboards",
                 "wait4's ru_maxrss " + fixed(maxrss, 2) + " MiB"});
}

// ---- memory on large rosters

// A returning caller, the owner of the last of `wrestlers` records (so the start-up
// look-up reads the whole roster), who looks at both scoreboard screens, every page,
// and quits. The door's peak is its VmHWM at each question; a visit still going at
// `limit` seconds is cut off, and its figure is the peak so far only when that is
// already over the target (else it has no figure: the whole visit was not measured).
void measureMemoryAt(int wrestlers, double target, double limit, std::vector<Figure>& out) {
  const std::string count = wrestlers >= 1000000 ? std::to_string(wrestlers / 1000000) + ",000,000"
                                                 : std::to_string(wrestlers / 1000) + ",000";
  const std::string name = "memory: peak of a scoreboard visit, " + count + " wrestlers";
  const std::string method = std::string(kDoorProcess) +
                             "; line: its pseudo-terminal, a returning caller (the last record) viewing both "
                             "scoreboard screens; roster: " + count +
                             " wrestlers written for the run; the door's VmHWM at every question";
  TempDir dir("grapplon-bench-scale");
  GameDir game(dir.path());
  writeRoster(dir.path() / roster::kRosterFileName, wrestlers);
  const std::string cfg = game.addNode(93, ownerOf(wrestlers));
  DoorRun door(game.path(), {cfg, "/STDIO"});
  CallerPlan plan;
  plan.matches = 0;
  plan.scoreboardChance = 1;
  ScriptedCaller caller(plan);
  long peakKiB = 0;
  const double started = steadyNow();
  const bool whole = play(door, caller, limit, &peakKiB) && caller.finished();
  peakKiB = std::max(peakKiB, highWaterKiB(door.pid()));
  const double took = steadyNow() - started;
  door.hangUp();
  finish(door, 5);
  const double mib = static_cast<double>(peakKiB) / 1024.0;
  if (whole) {
    out.push_back({name, mib, "MiB", target, method, "the visit took " + fixed(took, 1) + " s"});
  } else {
    const std::string cut = "the visit was cut off after " + fixed(took, 0) + " s (" +
                            (caller.answered().empty() ? "no question" : caller.answered().back().label) +
                            "), peak so far " + fixed(mib, 1) + " MiB";
    out.push_back({name, mib > target ? std::optional<double>(mib) : std::nullopt, "MiB", target, method, cut});
  }
}

// ---- the roster at scale

std::string wrestlersText(int n) {
  if (n >= 1000000) return std::to_string(n / 1000000) + ",000,000";
  if (n >= 1000) return std::to_string(n / 1000) + ",000";
  return std::to_string(n);
}

// The scale table: the roster's work at 1,000 to 1,000,000 wrestlers, in process.
void measureScale(std::vector<Figure>& out) {
  const std::string method =
      "this program, the Release roster and game code on a real roster file (page cache), its processor time; "
      "line: a fake that answers each pause at once; roster: ";
  std::optional<double> firstAt100k, firstAt1m;
  for (const int n : {1000, 10000, 100000, 1000000}) {
    const ScaleRow row = measureScaleAt(n);
    const std::string w = wrestlersText(n) + " wrestlers";
    const std::string m = method + w + " (scores -199..199) written for the run; median of " +
                          (n >= 1000000 ? "3" : "7");
    std::optional<double> firstTarget;
    if (n == 100000) firstTarget = 50;
    if (n == 1000000) firstTarget = 2000;
    out.push_back({"scale: look-up, " + w, row.lookUp * 1e3, "ms", std::nullopt, m, "the last record's owner"});
    out.push_back({"scale: first ranked page, " + w, row.firstRankedPage * 1e3, "ms", firstTarget, m,
                   "scores.fmt written, ranked, the first page sent up to its pause"});
    out.push_back({"scale: whole scoreboard, " + w, row.wholeScoreboard * 1e3, "ms", std::nullopt, m,
                   "both screens, every page"});
    out.push_back({"scale: opponent list, " + w, row.opponentList * 1e3, "ms", std::nullopt, m, "every page"});
    if (n == 100000) firstAt100k = row.firstRankedPage;
    if (n == 1000000) firstAt1m = row.firstRankedPage;
  }
  std::optional<double> growth;
  if (firstAt100k && firstAt1m && *firstAt100k > 0) growth = *firstAt1m / *firstAt100k;
  out.push_back({"scale: first ranked page, growth 100,000 -> 1,000,000", growth, "x", 15, method + "the two rows above",
                 "ten times the wrestlers; a cost in step with the roster grows tenfold"});
}

// SIGTERM (as a BBS stopping its doors, or a hang-up signal) while a returning caller's
// scoreboard of 1,000,000 wrestlers is being built: each door must end within a second
// with its drop file written back.
void measureTermDuringScoreboard(std::vector<Figure>& out) {
  constexpr int kWrestlers = 1000000;
  TempDir dir("grapplon-bench-term");
  GameDir game(dir.path());
  writeRoster(dir.path() / roster::kRosterFileName, kWrestlers);
  double slowest = 0;
  std::string stages;
  int node = 94;
  for (const double after : {0.02, 0.15, 0.4}) {
    const std::string cfg = game.addNode(node, ownerOf(kWrestlers));
    const std::string dropBefore = platform::readWholeFile(game.dropFile(node)).value_or("");
    ++node;
    DoorRun door(game.path(), {cfg, "/STDIO"});
    CallerPlan plan;
    plan.matches = 0;
    plan.scoreboardChance = 1;
    ScriptedCaller caller(plan);
    const double deadline = steadyNow() + 60;
    double answeredAt = 0;
    while (answeredAt == 0) {
      if (steadyNow() > deadline || door.lineClosed() || caller.lost() || caller.finished())
        throw std::runtime_error("never reached the scoreboard question");
      door.readSome(deadline - steadyNow());
      const std::string typed = caller.next(door.received());
      if (!typed.empty()) door.send(typed);
      if (!caller.answered().empty() && caller.answered().back().label == "scoreboard question") answeredAt = steadyNow();
    }
    const size_t answeredBytes = door.received().size();
    while (steadyNow() < answeredAt + after) door.readSome(answeredAt + after - steadyNow());
    const bool pageShown = door.received().find("SCORE", answeredBytes) != std::string::npos;
    door.kill(SIGTERM);
    const double t0 = steadyNow();
    const auto e = door.waitExit(10);
    const double took = steadyNow() - t0;
    if (!e) throw std::runtime_error("the door did not end after SIGTERM");
    if (e->status != 0) throw std::runtime_error("the door exited " + std::to_string(e->status) + " after SIGTERM");
    if (platform::readWholeFile(game.dropFile(node - 1)).value_or("") == dropBefore)
      throw std::runtime_error("the drop file was not written back after SIGTERM");
    slowest = std::max(slowest, took);
    stages += (stages.empty() ? "" : "; ") + fixed(after * 1e3, 0) + " ms after Y: " + fixed(took * 1e3, 0) + " ms" +
              (pageShown ? " (first page already out)" : " (before the first page)");
  }
  out.push_back({"hang-up: SIGTERM mid-scoreboard, 1,000,000 wrestlers", slowest * 1e3, "ms", 1000,
                 std::string(kDoorProcess) + "; line: its pseudo-terminal, a returning caller who answered Y; roster: "
                 "1,000,000 wrestlers; the slowest of three, exit 0 and DOOR.SYS rewritten each time",
                 stages});
}

// One measurement that could not be made stands in the table as a figure with none.
template <typename F>
void attempt(const std::string& what, std::vector<Figure>& out, F measure) {
  try {
    measure();
  } catch (const std::exception& e) {
    std::cerr << "grapplon_bench: " << what << ": " << e.what() << "\n";
    out.push_back({what, std::nullopt, "", std::nullopt, "", e.what()});
  }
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
  if (argc == 3 && std::string(argv[1]) == "--echo-peer") return runEchoPeer(argv[2]);
  std::string outPath = "results.json";
  double idle = 150;
  int keys = 1000;
  bool scale = true;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) outPath = argv[++i];
    else if (a == "--idle-seconds" && i + 1 < argc) idle = std::stod(argv[++i]);
    else if (a == "--keys" && i + 1 < argc) keys = std::stoi(argv[++i]);
    else if (a == "--no-scale") scale = false;
    else rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());

  std::vector<Figure> figures;
  try {
    // The whole-process figures first, while this process is still small (see memory).
    TempDir dir("grapplon-bench-game");
    GameDir game(dir.path());
    std::vector<Figure> process;
    attempt("start", process, [&] { measureStart(game, process); });
    attempt("echo", process, [&] { measureEcho(game, keys, process); });
    std::string match;
    attempt("idle and a whole visit", process, [&] { measureSession(game, idle, process, match); });
    attempt("the lean line", process, [&] { measureLeanLine(match, process); });
    attempt("paste: 10 MB at a question, processor time", process, [&] { measurePaste(game, process); });
    attempt("league import beside a 1 GiB junk file", process, [&] { measureOversizeImport(process); });
    attempt("terminal check under a flood", process, [&] { measureFlood(game, process); });
    if (scale) {
      attempt("memory at 10,000 wrestlers", process, [&] { measureMemoryAt(10000, 8, 60, process); });
      attempt("memory at 1,000,000 wrestlers", process, [&] { measureMemoryAt(1000000, 64, 120, process); });
      attempt("memory at 1,000 wrestlers", process, [&] { measureMemoryAt(1000, 8, 60, process); });
      attempt("memory at 100,000 wrestlers", process, [&] { measureMemoryAt(100000, 64, 120, process); });
      attempt("SIGTERM mid-scoreboard", process, [&] { measureTermDuringScoreboard(process); });
    }

    if (scale) attempt("the scale table", figures, [&] { measureScale(figures); });
    const auto micro = runMicroBenchmarks(restCount, rest.data());
    // A benchmark filtered away, or one that stopped with an error, has no figure.
    auto get = [&](const std::string& name, double by) -> std::optional<double> {
      auto it = micro.find(name);
      if (it == micro.end()) return std::nullopt;
      return it->second * by;
    };
    const std::string inProcess = "this program, Google Benchmark on the Release roster code; no line; roster: ";
    figures.push_back({"roster: findOwner, 100,000 records", get("findOwner/100000", 1e3), "ms", 20,
                       inProcess + "100,000 wrestlers written for the run, the owner of the last record looked up", ""});
    figures.push_back({"roster: recordResult", get("recordResult/100000", 1e6), "us", 50,
                       inProcess + "100,000 wrestlers, a win or loss added to a random record", ""});
    figures.push_back({"roster: recordResults (both sides)", get("recordResults/100000", 1e6), "us", std::nullopt,
                       inProcess + "100,000 wrestlers, both sides of a match under one lock, journalled (three flushes)", ""});
    // Work that never waits (the roster in the page cache, a line that answers at once),
    // held to its processor time: the elapsed time doubled with a busy loop on every
    // processor (108 ms), the work did not.
    const auto boardElapsed = get("scoreboard/10000", 1e3);
    figures.push_back({"roster: scoreboard of 10,000 wrestlers", get("scoreboard/10000 cpu", 1e3), "ms", 100,
                       "this program, Google Benchmark: showScoreboard whole on the virtual clock, its processor "
                       "time; line: a fake that answers each pause at once; roster: 10,000 wrestlers written for "
                       "the run",
                       boardElapsed ? "elapsed " + fixed(*boardElapsed, 1) + " ms" : ""});

    const std::string league = "this program, Google Benchmark on the Release league code; ";
    figures.push_back({"league: import of a packet of 10,000 wrestlers", get("leagueImport/10000", 1e3), "ms", 500,
                       league + "a member with empty league files takes the hub's first packet (every wrestler of "
                                "a 10,000-wrestler roster and the league scoreboard, about 2.6 MB): checked, "
                                "authenticated, applied, remote.dat and state.dat written",
                       ""});
    figures.push_back({"league: export after 1,000 matches", get("leagueExport/1000", 1e3), "ms", 250,
                       league + "the hub with 10,000 home wrestlers already sent; 1,000 matches since: a result on "
                                "a random record each and 1,000 halves queued; export finds the changed records, "
                                "writes the packet, state.dat, the league scoreboard and the flow file",
                       ""});
    figures.insert(figures.end(), process.begin(), process.end());
  } catch (const std::exception& e) {
    std::cerr << "grapplon_bench: " << e.what() << "\n";
    return 1;
  }

  const Verdict verdict = judge(figures);
  std::printf("\n%-56s %12s %8s  %s\n", "figure", "measured", "target", "");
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
    std::printf("%-56s %12s %8s  %s\n", f.name.c_str(), measured, target, standingText(standing).c_str());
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
