// The micro-benchmarks: findOwner over 100,000 records, recordResult and recordResults,
// and the scoreboard of 10,000 wrestlers with every pause answered at once.
#include "micro.h"

#include "league_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "door/door_context.h"
#include "door_run.h"
#include "roster_writer.h"
#include "platform/environment.h"
#include "platform/local_console.h"
#include "roster/player_file.h"
#include "game/roster_state.h"
#include "game/game_context.h"
#include "game/match_setup.h"
#include "game/scoreboard.h"
#include "platform/random.h"
#include "platform/transport.h"
#include "support/virtual_clock.h"

namespace grapplon::bench {
namespace {

namespace fs = std::filesystem;

// Times roster and scoreboard work in process, on rosters generated with fixed seeds. The
// benchmark functions are registered by name and run by the library, and a reporter gathers their
// times into a map of seconds. A separate routine takes one roster size, times each job with the
// steady clock and keeps medians. Both ways of timing the scoreboard use a session with a virtual
// clock and a line that answers its own pauses, so no figure includes a person's delay.
struct Rosters {
  TempDir dir{"grapplon-bench"};
  fs::path big = dir.path() / "big" / roster::kRosterFileName;       // 100,000 records
  fs::path board = dir.path() / "board" / roster::kRosterFileName;   // 10,000 records
  Rosters() {
    fs::create_directories(big.parent_path());
    fs::create_directories(board.parent_path());
    writeRoster(big, 100000);
    writeRoster(board, 10000);
  }
};

Rosters& rosters() {
  // Built on the first call and then shared, so the 110,000 records are written at most once. The
  // benchmarks call this before their timing loops, which keeps the writing out of their figures.
  static Rosters r;
  return r;
}

void findOwnerOf100000(benchmark::State& state) {
  roster::PlayerFile f = roster::PlayerFile::open(rosters().big);
  const std::string last = ownerOf(100000);
  for (auto _ : state) {
    auto n = f.findOwner(last);  // the last record: the whole roster is scanned
    if (n != 100000) state.SkipWithError("the last owner was not found");
    benchmark::DoNotOptimize(n);
  }
}

void recordResultIn100000(benchmark::State& state) {
  roster::PlayerFile f = roster::PlayerFile::open(rosters().big);
  // The library may call this function several times with different iteration counts. The fixed
  // seed restarts the same draws on each call.
  std::mt19937 rng(3);
  for (auto _ : state) {
    // rng() % 100000 gives 0 to 99999, and adding 1 turns that into record numbers 1 to 100000.
    auto r = f.recordResult(1 + static_cast<int>(rng() % 100000), (rng() & 1) ? roster::Outcome::win : roster::Outcome::loss);
    benchmark::DoNotOptimize(r);
  }
}

void recordResultsIn100000(benchmark::State& state) {
  roster::PlayerFile f = roster::PlayerFile::open(rosters().big);
  std::mt19937 rng(5);
  for (auto _ : state) {
    const int a = 1 + static_cast<int>(rng() % 100000), b = 1 + static_cast<int>(rng() % 100000);
    auto r = f.recordResults(a, roster::Outcome::win, b, roster::Outcome::loss);
    benchmark::DoNotOptimize(r);
  }
}

// The caller's line of the scoreboard benchmark: a caller who presses ENTER as soon as
// a pause's prompt arrives. It looks only at what each send adds, so the figure is the
// door's work and not a search through everything sent.
// The processor time this program has used, in seconds. The scale figures are work that
// never waits (the roster in the page cache, a line that answers at once): their
// processor time is the door's cost however busy the machine's other processors are,
// where the elapsed time grows with them (fourfold with a busy loop on every one).
double processorNow() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class PressesEnterLine final : public platform::Transport {
 public:
  bool open() override { return open_ = true; }
  void purge() override { pending_ = 0; }
  bool waiting() override { return pending_ > 0; }
  int read() override {
    if (pending_ == 0) return -1;
    --pending_;
    return '\r';
  }
  void send(std::string_view bytes) override {
    sent_ += bytes.size();
    tail_.append(bytes);
    for (size_t at = tail_.find(kPrompt); at != std::string::npos; at = tail_.find(kPrompt, at + 1)) {
      if (++prompts_ == 1) firstPromptAt_ = processorNow();
      ++pending_;
    }
    // Keep only what could begin a prompt cut between two sends.
    const size_t keep = std::min(tail_.size(), kPrompt.size() - 1);
    tail_.erase(0, tail_.size() - keep);
  }
  bool carrierLost() override { return false; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  size_t sent() const { return sent_; }
  int prompts() const { return prompts_; }
  // processorNow() when the first pause's prompt was sent.
  double firstPromptAt() const { return firstPromptAt_; }

 private:
  static constexpr std::string_view kPrompt = "to Continue";
  bool open_ = false;
  int pending_ = 0;
  int prompts_ = 0;
  double firstPromptAt_ = 0;
  size_t sent_ = 0;
  std::string tail_;
};

struct BoardSession {
  testing::VirtualClock clock;
  platform::LocalConsole console;
  platform::MapEnvironment env;
  door::DoorContext ctx;
  PressesEnterLine* line;
  explicit BoardSession(const fs::path& dir) : ctx(clock, console, env, dir) {
    auto owned = std::make_unique<PressesEnterLine>();
    line = owned.get();
    ctx.transport = std::move(owned);
    line->open();
    auto& s = ctx.session;
    s.UserName = "Joe Caller";
    s.AnsiOn = s.ColorWanted = true;
    s.LocalDisplay = true;
    s.ConnectSpeed = "38400";
    s.NodeNumber = 1;
    s.ComPort = 1;
    s.MinutesLeft = s.MinutesLeftNow = 60;
    s.LogonTime = "10:00";
    s.LogonMinute = s.DoorStartMinute = 600;
    ctx.keyboardTimeout = 15000;
    ctx.switches.localCommand = true;
    // A door that waited on this line would be stuck: the virtual clock says so.
    clock.setLimit(3600);
  }
};

void scoreboardOf10000(benchmark::State& state) {
  const fs::path dir = rosters().board.parent_path();
  size_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<BoardSession>(dir);
    game::RosterState rs;
    state.ResumeTiming();
    game::showScoreboard(session->ctx, rs);
    state.PauseTiming();
    sent = session->line->sent();
    // Destroyed while the timer is paused, so tearing down a session is left out just as building
    // one is.
    session.reset();
    state.ResumeTiming();
  }
  state.counters["caller_bytes"] = static_cast<double>(sent);
}

// The median of `runs` timings of `f` (seconds).
template <typename F>
double medianOf(int runs, F f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(f());
  std::sort(t.begin(), t.end());
  // With 7 sorted timings this is index 3, the middle one; an even count would give the upper of
  // the two middle values. runs must be at least 1, or the index is out of range.
  return t[t.size() / 2];
}

class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(std::map<std::string, double>& out) : out_(out) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      out_[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // The processor time too, for work that never waits: the door's own cost, however
      // busy the machine's other processors are.
      out_[r.benchmark_name() + " cpu"] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }

 private:
  std::map<std::string, double>& out_;
};

}  // namespace

std::map<std::string, double> runMicroBenchmarks(int argc, char** argv) {
  // The unit affects the printed table only, since Collector converts every time to seconds.
  benchmark::RegisterBenchmark("findOwner/100000", findOwnerOf100000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("recordResult/100000", recordResultIn100000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("recordResults/100000", recordResultsIn100000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("scoreboard/10000", scoreboardOf10000)->Unit(benchmark::kMillisecond);
  registerLeagueBenchmarks();
  benchmark::Initialize(&argc, argv);
  std::map<std::string, double> out;
  // Holds a reference to out, which must therefore be declared first and outlive it.
  Collector collector(out);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  return out;
}

ScaleRow measureScaleAt(int wrestlers) {
  TempDir dir("grapplon-bench-scale");
  const fs::path path = dir.path() / roster::kRosterFileName;
  writeRoster(path, wrestlers);
  // Read once so every size is measured from the page cache alike.
  { roster::PlayerFile(roster::PlayerFile::open(path)).findOwner(ownerOf(wrestlers)); }
  const int runs = wrestlers >= 1000000 ? 3 : 7;
  ScaleRow row;
  row.wrestlers = wrestlers;
  row.lookUp = medianOf(runs, [&] {
    roster::PlayerFile f = roster::PlayerFile::open(path);
    const double t0 = processorNow();
    if (f.findOwner(ownerOf(wrestlers)) != wrestlers) throw std::runtime_error("the last owner was not found");
    return processorNow() - t0;
  });
  std::vector<double> first;
  row.wholeScoreboard = medianOf(runs, [&] {
    BoardSession session(dir.path());
    game::RosterState rs;
    const double t0 = processorNow();
    game::showScoreboard(session.ctx, rs);
    const double t1 = processorNow();
    if (session.line->prompts() < 2) throw std::runtime_error("the scoreboard paused too seldom");
    first.push_back(session.line->firstPromptAt() - t0);
    return t1 - t0;
  });
  std::sort(first.begin(), first.end());
  row.firstRankedPage = first[first.size() / 2];
  row.opponentList = medianOf(runs, [&] {
    BoardSession session(dir.path());
    platform::MersenneRandom rng(1);
    game::GameContext g(session.ctx, rng);
    g.roster.playerRecordNo = wrestlers;
    const double t0 = processorNow();
    if (game::chooseOpponent(g) != game::Screen::askOpponentNumber) throw std::runtime_error("no opponent question");
    const double t = processorNow() - t0;
    if (g.listedCount != wrestlers) throw std::runtime_error("the opponent list lost records");
    return t;
  });
  return row;
}

}  // namespace grapplon::bench
