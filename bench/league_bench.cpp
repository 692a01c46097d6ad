#include "league_bench.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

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

namespace grapplon::bench {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kNow = 1'800'000'000;
constexpr int kWrestlers = 10000;
constexpr int kMatches = 1000;

// Two boards of a league in a temporary folder: the hub (1), whose roster holds 10,000
// wrestlers, and a member (2).
struct League {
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
    writeRoster(hub / roster::kRosterFileName, kWrestlers);
    league::exportPackets(league::loadConfig(hub), hub, kNow);
    snapshot = *platform::readWholeFile(hub / "league" / "sent" / league::packetFileName(1, 1));
    fs::copy(hub, pristine, fs::copy_options::recursive);
  }
};

League& league() {
  static League l;
  return l;
}

void importOf10000(benchmark::State& state) {
  League& l = league();
  const league::LeagueConfig config = league::loadConfig(l.member);
  for (auto _ : state) {
    state.PauseTiming();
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
        outq += std::to_string(m) + " 2 " + std::to_string(1000 + m % 50) + " 2\n";
      }
      platform::replaceFileAtomically(l.hub / "league" / "outq.dat", outq);
    }
    state.ResumeTiming();
    const league::ExportReport r = league::exportPackets(config, l.hub, kNow + 60);
    state.PauseTiming();
    if (r.halves != kMatches || r.wrestlers == 0) state.SkipWithError("the export missed the matches");
    state.ResumeTiming();
  }
}

}  // namespace

void registerLeagueBenchmarks() {
  benchmark::RegisterBenchmark("leagueImport/10000", importOf10000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("leagueExport/1000", exportAfter1000Matches)->Unit(benchmark::kMillisecond);
}

}  // namespace grapplon::bench
