// An import or an export that fails or is killed at any one of its system calls loses
// nothing and counts nothing twice: the next run (cron's, or binkd's next exec) ends
// with the league files, the roster and the keys applied exactly as one run without a
// fault. Every file call of both goes through the system-call seam, so each one is hit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/outbound.h"
#include "league/store.h"
#include "league_fixture.h"
#include "platform/files.h"
#include "support/dies_at_call.h"
#include "support/faulty_system_calls.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

// Runs `run` in a child that dies at its k-th system call; true when it died there
// (false: the run ended first).
bool killedAtCall(size_t k, const std::function<void(platform::SystemCalls&)>& run) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    DiesAtCall calls;
    calls.arm(static_cast<int>(k));
    run(calls);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Board B, home of Bob, already sent to the league; its game directory as a case starts
// it is kept and put back before each run.
struct BoardB : ::testing::Test {
  LeagueFixture f;
  fs::path dir = f.board('B').dir, saved = f.root() / "saved";
  BoardB() {
    f.writeRoster('B', {wrestler("Bob", "Bone Crusher")});
    f.exportFrom('B');
  }
  void keep() const { fs::copy(dir, saved, fs::copy_options::recursive); }
  void restore() const {
    fs::remove_all(dir);
    fs::copy(saved, dir, fs::copy_options::recursive);
  }
};

// B with a packet of the hub in its inbound: a wrestler of the hub's and a match half for
// Bob (a loss, to be counted once).
struct ImportFaults : BoardB {
  void SetUp() override {
    const uint64_t bob = league::LeagueFiles(dir).loadState().home.at(0).id;
    league::Packet p;
    const league::LeagueConfig b = f.config('B');
    p.leagueId = b.leagueId;
    p.season = b.season;
    p.origin = 1;
    p.sequence = 1;
    p.created = LeagueFixture::kNow;
    p.wrestlers = {{5, 1, roster::encode(wrestler("Hub Owner", "Hub Champ"))}};
    p.halves = {{1, 9, 2, bob, league::HalfOutcome::loss}};
    platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / league::packetFileName(1, 1),
                                    league::encodePacket(p, b.key));
    keep();
  }
  // What the import leaves that counts: the roster, the keys applied, the league's files
  // and whether the inbound is empty.
  std::string outcome() const {
    return f.snapshot('B') + "inbound empty: " + (fs::is_empty(f.board('B').inboundFrom(f.board('A'))) ? "yes" : "no");
  }
  league::ImportReport importWith(platform::SystemCalls& calls) const {
    return league::importPackets(f.config('B'), dir, LeagueFixture::kNow, calls);
  }
};

TEST_F(ImportFaults, AFailureAtAnyCallIsFinishedByTheNextImportExactlyOnce) {
  FaultySystemCalls learn;
  ASSERT_EQ(importWith(learn).applied, 1);
  const std::string want = outcome();
  ASSERT_NE(want.find("inbound empty: yes"), std::string::npos);
  const std::vector<Call> calls = learn.calls();
  ASSERT_GE(calls.size(), 50u);
  for (size_t k = 1; k <= calls.size(); ++k) {
    SCOPED_TRACE(std::string(callName(calls[k - 1])) + " (call " + std::to_string(k) + ")");
    restore();
    FaultySystemCalls faults;
    faults.failNthOfAny(static_cast<int>(k), EIO);
    try {
      importWith(faults);
    } catch (const std::exception&) {
      // Reported; the next run finishes it.
    }
    importWith(platform::realSystemCalls());
    EXPECT_EQ(outcome(), want);
    EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 1);
  }
}

TEST_F(ImportFaults, AKillAtAnyCallIsFinishedByTheNextImportExactlyOnce) {
  FaultySystemCalls learn;
  ASSERT_EQ(importWith(learn).applied, 1);
  const std::string want = outcome();
  const size_t count = learn.calls().size();
  int kills = 0;
  for (size_t k = 1; k <= count + 5; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    restore();
    kills += killedAtCall(k, [&](platform::SystemCalls& calls) { importWith(calls); });
    importWith(platform::realSystemCalls());
    EXPECT_EQ(outcome(), want);
  }
  EXPECT_GE(kills, static_cast<int>(count) - 5) << "the kills fell inside the import";
}


// B with three matches its nodes queued for the hub's wrestler, its callers' own halves
// not yet counted (the nodes were killed first): the export counts each of them once
// and makes one packet of the three.
struct ExportFaults : BoardB {
  void SetUp() override {
    fs::remove_all(f.board('B').outbound());
    for (uint64_t m = 1; m <= 3; ++m)
      league::queueHalf(dir, {2, m, 1, 5, league::HalfOutcome::win}, league::LocalHalf{"Bob", roster::Outcome::loss});
    keep();
  }
  std::string outcome() const {
    return f.snapshot('B') + "sent: " + TempDir::readFile(dir / "league/sent" / league::packetFileName(2, 2)) +
           "\nnext: " + TempDir::readFile(dir / "league/sent" / league::packetFileName(2, 3));
  }
  league::ExportReport exportWith(platform::SystemCalls& calls) const {
    return league::exportPackets(f.config('B'), dir, LeagueFixture::kNow + 60, calls);
  }
};

TEST_F(ExportFaults, AKillAtAnyCallIsFinishedByTheNextExportWithEachHalfCountedOnce) {
  FaultySystemCalls learn;
  ASSERT_EQ(exportWith(learn).halves, 3);
  const std::string want = outcome();
  ASSERT_EQ(roster::readCount(f.roster('B')[0].losses), 3);
  const size_t count = learn.calls().size();
  ASSERT_GE(count, 50u);
  for (size_t k = 1; k <= count + 5; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    restore();
    killedAtCall(k, [&](platform::SystemCalls& calls) { exportWith(calls); });
    exportWith(platform::realSystemCalls());
    // A kill while the export held the link's busy flag leaves the flag, and the packet
    // waits in the queue until binkd's kill-old-bsy removes the flag: then it goes.
    const auto self = *league::parseAddress(f.board('B').address), hub = *league::parseAddress(f.board('A').address);
    const fs::path busy = league::flowStem(f.board('B').outbound(), self, hub).string() + "bsy";
    if (fs::exists(busy)) {
      fs::remove(busy);
      exportWith(platform::realSystemCalls());
    }
    EXPECT_EQ(outcome(), want);
    // binkd is handed the packet (twice at worst: the receiver sets a second copy aside).
    const fs::path flow = league::flowFile(f.board('B').outbound(), self, hub, league::Flavour::normal);
    EXPECT_NE(TempDir::readFile(flow).find(league::packetFileName(2, 2)), std::string::npos);
  }
}

}  // namespace
}  // namespace grapplon::testing
