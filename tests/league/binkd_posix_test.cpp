// The league over the real binkd of Debian, three boards on 127.0.0.1: what is sent
// arrives once, whatever binkd is put through.
#include <gtest/gtest.h>
#include <signal.h>

#include "binkd_network.h"
#include "league/outbound.h"
#include "league/store.h"
#include "league_fixture.h"
#include "platform/files.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

std::string q(const fs::path& p) { return p.string(); }

struct OverBinkd : ::testing::Test {
  LeagueFixture f;
  BinkdNetwork net{f};
  void SetUp() override { net.startServer('A'); }
  void exportOn(char letter) {
    std::string out;
    ASSERT_EQ(BinkdNetwork::grapplon("--league export " + q(f.board(letter).dir), &out), 0) << out;
  }
  void pollAndImport(char member) {
    ASSERT_EQ(net.poll(member), 0) << TempDir::readFile(f.board(member).dir / "binkd.log");
    std::string out;
    ASSERT_EQ(BinkdNetwork::grapplon("--league import " + q(f.board(member).dir), &out), 0) << out;
    ASSERT_EQ(BinkdNetwork::grapplon("--league import " + q(f.board('A').dir), &out), 0) << out;
  }
};

TEST_F(OverBinkd, AWrestlerMadeOnTheHubReachesBothMembers) {
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  exportOn('A');
  // binkd's exec line imports the packet while the session runs.
  ASSERT_EQ(net.poll('B'), 0);
  EXPECT_NE(TempDir::readFile(f.board('B').dir / "league/league.log")
                .find("applied gl000100000001.gpk from link AAA"),
            std::string::npos)
      << TempDir::readFile(f.board('B').dir / "binkd.log");
  pollAndImport('B');
  pollAndImport('C');
  for (char m : {'B', 'C'}) {
    SCOPED_TRACE(m);
    const auto remote = f.remote(m);
    ASSERT_EQ(remote.size(), 1u) << TempDir::readFile(f.board(m).dir / "league/league.log");
    EXPECT_EQ(remote[0].board, 1);
  }
}

const league::RemoteWrestler* remoteOf(const std::vector<league::RemoteWrestler>& remote, uint16_t board) {
  for (const auto& w : remote)
    if (w.board == board && !w.gone) return &w;
  return nullptr;
}

void forfeitMatch(const LeagueFixture& f, char letter, int player, int opponent) {
  testing::forfeitMatch(f.board(letter).dir, player, opponent);
}

TEST_F(OverBinkd, AMatchOnAMemberCountsOnceAtTheHomeAndTheScoreboardAgreesOnAll) {
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  f.writeRoster('C', {wrestler("Cat", "Cat Claw")});
  exportOn('A');
  exportOn('C');
  pollAndImport('C');
  pollAndImport('B');
  const auto onC = f.remote('C');
  const league::RemoteWrestler* champ = remoteOf(onC, 1);
  ASSERT_NE(champ, nullptr);
  // C's caller (record 1) takes on the hub's wrestler, listed as number 2, and loses.
  forfeitMatch(f, 'C', 1, 2);
  EXPECT_EQ(roster::readCount(f.roster('C')[0].losses), 1);
  EXPECT_EQ(roster::readCount(f.roster('A')[0].wins), 0) << "the home counts it, not C";
  exportOn('C');
  pollAndImport('C');  // C's packet to the hub, imported there as it lands
  EXPECT_EQ(roster::readCount(f.roster('A')[0].wins), 1);
  exportOn('A');
  pollAndImport('B');
  pollAndImport('C');
  // Everything delivered again changes nothing.
  pollAndImport('B');
  pollAndImport('C');
  EXPECT_EQ(roster::readCount(f.roster('A')[0].wins), 1);
  EXPECT_EQ(roster::readCount(f.roster('A')[0].losses), 0);
  const std::string scores = TempDir::readFile(f.board('A').dir / "league/scores.dat");
  EXPECT_EQ(league::LeagueFiles(f.board('A').dir).loadScores().size(), 2u);
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/scores.dat"), scores);
  EXPECT_EQ(TempDir::readFile(f.board('C').dir / "league/scores.dat"), scores);
  EXPECT_EQ(remoteOf(f.remote('B'), 1)->image, roster::encode(f.roster('A')[0]));
}

TEST_F(OverBinkd, ATransferKilledHalfWayEndsAsOneThatWasNot) {
  // About 2 MB: every wrestler of a large board, sent slowly enough to be cut off.
  std::vector<roster::WrestlerRecord> many;
  for (int i = 0; i < 10000; ++i)
    many.push_back(wrestler("Owner " + std::to_string(i), "Wrestler " + std::to_string(i)));
  f.writeRoster('A', many);
  net.killServer('A', SIGTERM);
  net.writeConfig('A', 400'000);
  net.startServer('A');
  exportOn('A');
  const pid_t poll = net.startPoll('B');
  const fs::path partial = net.binkdTemp('B');
  auto halfWay = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(partial, ec))
      if (e.is_regular_file() && e.file_size() > 200'000) return true;
    return false;
  };
  ASSERT_TRUE(waitForFiles(partial, halfWay, seconds(30)));
  // The receiving session first, then the sending one.
  ::kill(-poll, SIGKILL);
  EXPECT_EQ(BinkdNetwork::waitFor(poll, seconds(10)), -1);
  net.killServer('A', SIGKILL);
  EXPECT_TRUE(f.remote('B').empty()) << "nothing of a packet cut off is applied";
  // What a killed binkd leaves blocks the link until it is cleared (kill-old-bsy).
  EXPECT_GT(net.clearStaleBusyFlags('A') + net.clearStaleBusyFlags('B'), 0);
  net.writeConfig('A');
  net.startServer('A');
  pollAndImport('B');
  pollAndImport('C');  // the run without kills
  ASSERT_EQ(f.remote('B').size(), 10000u) << TempDir::readFile(f.board('B').dir / "binkd.log") << "\n---\n"
                                          << TempDir::readFile(f.board('B').dir / "league/league.log");
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/remote.dat"),
            TempDir::readFile(f.board('C').dir / "league/remote.dat"));
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/league.log").find("refused"), std::string::npos);
}

// The hub's flow file for a member, to hand binkd exactly the packets a test wants.
fs::path hubFlowFor(const LeagueFixture& f, char member) {
  return league::flowFile(f.board('A').outbound(), *league::parseAddress(f.board('A').address),
                          *league::parseAddress(f.board(member).address), league::Flavour::hold);
}

TEST_F(OverBinkd, PacketsDeliveredTwiceAndOutOfOrderChangeNothingBeyondTheFirstInOrder) {
  for (int i = 1; i <= 3; ++i) {
    f.writeRoster('A', {wrestler("Hub Owner", "Champ " + std::to_string(i))});
    exportOn('A');
  }
  // C, the control, takes 1, 2, 3 as queued; B gets 3 first, then 1 and 2.
  pollAndImport('C');
  const fs::path flow = hubFlowFor(f, 'B');
  const std::vector<std::string> lines = platform::splitLines(TempDir::readFile(flow));
  ASSERT_EQ(lines.size(), 3u);
  platform::replaceFileAtomically(flow, lines[2] + "\n");
  pollAndImport('B');
  EXPECT_TRUE(f.remote('B').empty());
  EXPECT_NE(TempDir::readFile(f.board('B').dir / "league/league.log").find("held gl000100000003.gpk"),
            std::string::npos);
  platform::replaceFileAtomically(flow, lines[0] + "\n" + lines[1] + "\n");
  pollAndImport('B');
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/remote.dat"),
            TempDir::readFile(f.board('C').dir / "league/remote.dat"));
  // The hub sends packet 2 again, as after a resend that crossed the first copy.
  const fs::path again = f.board('A').dir / "league/out/again/gl000100000002.gpk";
  fs::create_directories(again.parent_path());
  fs::copy_file(f.board('A').dir / "league/sent/gl000100000002.gpk", again);
  platform::replaceFileAtomically(flow, "^" + again.string() + "\n");
  const std::string before = f.snapshot('B');
  pollAndImport('B');
  EXPECT_EQ(f.snapshot('B'), before);
  EXPECT_NE(TempDir::readFile(f.board('B').dir / "league/league.log").find(": duplicate: "),
            std::string::npos);
  EXPECT_TRUE(fs::exists(f.board('B').dir / "league/refused/duplicate/gl000100000002.gpk"));
}

TEST_F(OverBinkd, ANodeOfAMemberPlayingWhileItImportsLosesNothing) {
  f.writeRoster('B', {wrestler("Bob", "Bone Crusher"), wrestler("Pat", "Pat Player")});
  f.writeRoster('C', {wrestler("Cat", "Cat Claw")});
  exportOn('B');
  pollAndImport('B');
  exportOn('A');
  pollAndImport('C');
  const auto onC = f.remote('C');
  const league::RemoteWrestler* bob = remoteOf(onC, 2);
  ASSERT_NE(bob, nullptr);
  constexpr int kHalves = 40;
  for (int i = 1; i <= kHalves; ++i)
    league::queueHalf(f.board('C').dir, {3, static_cast<uint64_t>(i), 2, bob->id, league::HalfOutcome::loss});
  exportOn('C');
  pollAndImport('C');
  // B's binkd takes the halves and imports them as they land, while a node of B plays:
  // its caller Pat (record 2) gives up to Bob (record 1) again and again.
  constexpr int kMatches = 5;
  const pid_t poll = net.startPoll('B');
  const int node = spawn([&] {
    for (int i = 0; i < kMatches; ++i) forfeitMatch(f, 'B', 2, 1);
    return !::testing::Test::HasFailure();
  });
  EXPECT_TRUE(succeeded(node));
  EXPECT_EQ(BinkdNetwork::waitFor(poll, seconds(60)), 0);
  std::string out;
  ASSERT_EQ(BinkdNetwork::grapplon("--league import " + q(f.board('B').dir), &out), 0) << out;
  const auto records = f.roster('B');
  EXPECT_EQ(roster::readCount(records[0].losses), kHalves);
  EXPECT_EQ(roster::readCount(records[0].wins), kMatches);
  EXPECT_EQ(roster::readCount(records[1].losses), kMatches);
}

}  // namespace
}  // namespace grapplon::testing
