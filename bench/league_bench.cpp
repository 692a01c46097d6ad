/*
 * Times the league's import and export in process, and the import once more as a child process
 * beside a huge file. All three work from one League fixture, built on first use: its first export
 * yields the packet that the imports read and the pristine copy that the export benchmark
 * restores. Each benchmark pass puts its files back with the timer paused, so that the league call
 * is what gets timed.
 */
#include "league_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

#include <filesystem>
#include <random>
#include <string>

#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/status.h"
#include "league/packet.h"
#include "platform/files.h"
#include "roster/player_file.h"
#include "roster_writer.h"
#include "door_run.h"

extern char** environ;

namespace grapplon::bench {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kNow = 1'800'000'000;
constexpr int kWrestlers = 10000;
constexpr int kMatches = 1000;

// Two boards of a league in a temporary folder: the hub (1), whose roster holds 10,000
// wrestlers, and a member (2).
struct League {
  // Members are initialised in the order they are declared, so dir has to stay ahead of the paths
  // built from it.
  TempDir dir{"grapplon-bench-league"};
  fs::path hub = dir.path() / "hub";
  fs::path member = dir.path() / "member";
  fs::path memberInbound = member / "inbound";
  fs::path pristine = dir.path() / "pristine";  // the hub's files after its first export
  std::string snapshot;                         // that export's packet
  League() {
    const std::string key(64, '7');
    for (const fs::path& d : {hub, member, memberInbound, hub / "inbound"}) fs::create_directories(d);
    platform::replaceFileAtomically(hub / "league.cfg",
                                    "league = Bench League\nboard = 1 HUB 21:1/1\nhub = 1 HUB 21:1/1\n"
                                    "member = 2 MEM 21:1/2 " + (hub / "inbound").string() + "\noutbound = outbound\n");
    platform::replaceFileAtomically(member / "league.cfg",
                                    "league = Bench League\nboard = 2 MEM 21:1/2\nhub = 1 HUB 21:1/1 " +
                                        memberInbound.string() + "\noutbound = outbound\n");
    for (const fs::path& d : {hub, member}) {
      platform::replaceFileAtomically(d / "league.key", key + "\n");
      ::chmod((d / "league.key").c_str(), 0600);
    }
    // The roster must be there before the export, and the pristine copy is taken after it: a
    // restored hub has its first export behind it, and the export timed later is a second one.
    writeRoster(hub / roster::kRosterFileName, kWrestlers);
    league::exportPackets(league::loadConfig(hub), hub, kNow);
    snapshot = *platform::readWholeFile(hub / "league" / "sent" / league::packetFileName(1, 1));
    fs::copy(hub, pristine, fs::copy_options::recursive);
  }
};

// Built at the first call, which both benchmarks make ahead of their timed loop, and then shared
// until the program ends, when its folder is removed.
League& league() {
  static League l;
  return l;
}

void importOf10000(benchmark::State& state) {
  League& l = league();
  const league::LeagueConfig config = league::loadConfig(l.member);
  for (auto _ : state) {
    state.PauseTiming();
    // Clears what the last pass left and puts the packet back, so that every pass imports it from
    // the same start.
    fs::remove_all(l.member / "league");
    platform::replaceFileAtomically(l.memberInbound / league::packetFileName(1, 1), l.snapshot);
    state.ResumeTiming();
    const league::ImportReport r = league::importPackets(config, l.member, kNow);
    state.PauseTiming();
    if (r.applied != 1) state.SkipWithError("the packet was not applied");
    state.ResumeTiming();
  }
  state.counters["packet_bytes"] = static_cast<double>(l.snapshot.size());
}

void exportAfter1000Matches(benchmark::State& state) {
  League& l = league();
  const league::LeagueConfig config = league::loadConfig(l.hub);
  std::mt19937 rng(11);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(l.hub);
    fs::copy(l.pristine, l.hub, fs::copy_options::recursive);
    // 1,000 matches of this board's callers against the member's wrestlers: each
    // caller's own result on the roster, each other half queued for the member.
    {
      roster::PlayerFile file = roster::PlayerFile::open(l.hub / roster::kRosterFileName);
      std::string outq;
      for (int m = 1; m <= kMatches; ++m) {
        file.recordResult(1 + static_cast<int>(rng() % kWrestlers), roster::Outcome::win);
        // For m = 1 the line is "1 2 1001 2", for m = 50 it is "50 2 1000 2": the first field
        // differs on each line, while the third goes round 50 values, 1000 to 1049.
        outq += std::to_string(m) + " 2 " + std::to_string(1000 + m % 50) + " 2\n";
      }
      platform::replaceFileAtomically(l.hub / "league" / "outq.dat", outq);
    }
    state.ResumeTiming();
    const league::ExportReport r = league::exportPackets(config, l.hub, kNow + 60);
    state.PauseTiming();
    // Each queued line is one half, so that count is exact. The draws may name a wrestler twice,
    // so the number of wrestlers is only checked against zero.
    if (r.halves != kMatches || r.wrestlers == 0) state.SkipWithError("the export missed the matches");
    state.ResumeTiming();
  }
}

// Runs `argv` to its end, its output and errors into `output`: the exit and its usage.
Exit runToEnd(const std::vector<std::string>& argv, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: descriptor 1 is opened on the file first and then copied to 2. The other
  // way round, errors would go to this program's own output.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + argv[0]);
  Exit exit;
  int status = 0;
  // wait4 reports the usage of this one child, where getrusage would take in all the children
  // waited for. A signal may interrupt the wait, which is then taken up again.
  while (::wait4(pid, &status, 0, &exit.usage) < 0 && errno == EINTR) {
  }
  exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return exit;
}

}  // namespace

void measureOversizeImport(std::vector<Figure>& out) {
  League& l = league();
  // Works on a member of its own, with only the configuration and key copied, so that nothing a
  // benchmark left in the shared member counts.
  TempDir dir("grapplon-bench-oversize");
  const fs::path member = dir.path() / "member";
  const fs::path inbound = member / "inbound";
  fs::create_directories(inbound);
  for (const char* name : {"league.cfg", "league.key"}) fs::copy_file(l.member / name, member / name);
  // The member's league.cfg names its inbound by its absolute path: the copy's is written anew.
  std::string cfg = *platform::readWholeFile(l.member / "league.cfg");
  const std::string old = l.memberInbound.string();
  cfg.replace(cfg.find(old), old.size(), inbound.string());
  platform::replaceFileAtomically(member / "league.cfg", cfg);
  platform::replaceFileAtomically(inbound / league::packetFileName(1, 1), l.snapshot);
  // 1 GiB under a packet's name: its first MiB random bytes, the rest a hole (no disk
  // taken), which an import that read it would read as zeros.
  const fs::path junk = inbound / league::packetFileName(1, 2);
  {
    std::mt19937 rng(5);
    std::string head(1 << 20, '\0');
    for (char& c : head) c = static_cast<char>(rng());
    platform::replaceFileAtomically(junk, head);
    fs::resize_file(junk, uintmax_t{1} << 30);
  }
  const fs::path output = dir.path() / "import.out";
  const double started = steadyNow();
  const Exit exit = runToEnd({GRAPPLON_BINARY, "--league", "import", member.string()}, output);
  const double took = steadyNow() - started;
  const std::string said = *platform::readWholeFile(output);
  // Unless all of these hold, both figures go out without a value and with the program's own
  // output in their note.
  const bool right = exit.status == 0 && said.find("1 applied") != std::string::npos &&
                     said.find("1 refused") != std::string::npos &&
                     fs::exists(member / "league/refused/oversize" / junk.filename());
  const std::string method =
      "the Release grapplon --league import, a member's inbound holding the hub's first packet (10,000 wrestlers, "
      "about 2.6 MB) and a 1 GiB file under a packet's name (1 MiB of random bytes, the rest a hole): the packet "
      "applied, the file refused as oversize unread; wait4";
  const std::string note = right ? "" : "the import did not end as it should: " + said;
  out.push_back({"league: import beside a 1 GiB junk file, time", right ? std::optional<double>(took * 1e3) : std::nullopt,
                 "ms", 1000, method + ", wall time", note});
  // Linux gives ru_maxrss in KiB, so 32768 becomes 32 MiB; an import that held the whole junk file
  // in memory would show over 1024.
  out.push_back({"league: import beside a 1 GiB junk file, peak memory",
                 right ? std::optional<double>(static_cast<double>(exit.usage.ru_maxrss) / 1024.0) : std::nullopt, "MiB",
                 32, method + ", ru_maxrss", note});
}

// Only registers the two; they run when RunSpecifiedBenchmarks is called afterwards.
void registerLeagueBenchmarks() {
  benchmark::RegisterBenchmark("leagueImport/10000", importOf10000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("leagueExport/1000", exportAfter1000Matches)->Unit(benchmark::kMillisecond);
}

}  // namespace grapplon::bench
