// A league put together as the sysop guide says, every file binkd reads being what
// `grapplon --league setup` and `--league add-member` wrote and nothing else: three
// boards on 127.0.0.1 exchange wrestlers and a match, a fourth joins by the hub's word
// alone and then leaves, and the same files included from Debian's own binkd.cfg pass
// binkd's check of the configuration.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "binkd_network.h"
#include "league/config.h"
#include "league/game_view.h"
#include "league/packet.h"
#include "platform/files.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* kHubAddress = "21:1/101@grapplon";

// The boards' folders: each a game directory, a mailer spool and a log folder of its own.
class SetUpLeague {
 public:
  SetUpLeague() : port_(freeLoopbackPort()) {}
  ~SetUpLeague() { stopHub(); }

  fs::path game(char b) const { return root_ / std::string(1, b) / "game"; }
  fs::path spool(char b) const { return root_ / std::string(1, b) / "spool"; }
  fs::path log(char b) const { return root_ / std::string(1, b) / "log"; }
  std::string logOf(char b) const { return TempDir::readFile(game(b) / "league/league.log"); }

  // The mailer's folders of a board, as --league setup takes them.
  std::string mailer(char b) const {
    return " --spool " + spool(b).string() + " --log " + log(b).string() + " --listen 127.0.0.1";
  }
  void run(const std::string& args) const {
    std::string out;
    ASSERT_EQ(BinkdNetwork::grapplon(args, &out), 0) << args << "\n" << out;
  }
  void setUpHub() const {
    run("--league setup hub " + game('A').string() + " --league 'Test League' --board '1 AAA 21:1/101' --host 127.0.0.1:" +
        std::to_string(port_) + mailer('A'));
  }
  // The one change at the hub, and the new board's own set-up from the file it hands over.
  void join(char b, int id) const {
    const std::string tag(3, b);
    run("--league add-member " + game('A').string() + " '" + std::to_string(id) + " " + tag + " 21:1/10" +
        std::to_string(id) + "'");
    run("--league setup member " + game(b).string() + " " + (game('A') / ("join-" + lowerTag(b) + ".cfg")).string() +
        mailer(b));
  }
  void startHub() {
    const fs::path logFile = log('A') / "binkd.log";
    const size_t before = TempDir::readFile(logFile).size();
    hub_ = startProcessGroup({binkdProgram(), "-s", "-C", (game('A') / "binkd.cfg").string()}, root_ / "hub.out");
    const std::string listen = "listen on 127.0.0.1:" + std::to_string(port_);
    ASSERT_TRUE(waitForFiles(
        log('A'), [&] { return TempDir::readFile(logFile).find(listen, before) != std::string::npos; }, seconds(20)))
        << TempDir::readFile(logFile) << TempDir::readFile(root_ / "hub.out");
  }
  // As Debian's unit reloads binkd (systemctl reload binkd): SIGHUP.
  void reloadHub() {
    const fs::path logFile = log('A') / "binkd.log";
    const size_t before = TempDir::readFile(logFile).size();
    ::kill(hub_, SIGHUP);
    ASSERT_TRUE(waitForFiles(
        log('A'),
        [&] { return TempDir::readFile(logFile).find("listen on", before) != std::string::npos; }, seconds(20)));
  }
  void stopHub() {
    if (hub_ <= 0) return;
    ::kill(-hub_, SIGTERM);
    BinkdNetwork::waitFor(hub_, seconds(10));
    hub_ = 0;
  }
  void exportOn(char b) const { run("--league export " + game(b).string()); }
  void importOn(char b) const { run("--league import " + game(b).string()); }
  // A member's binkd polls the hub (binkd imports what lands through the exec line), and
  // then cron's import runs, on the member and at the hub.
  void poll(char b) const {
    const pid_t pid =
        startProcessGroup({binkdProgram(), "-p", "-P", kHubAddress, (game(b) / "binkd.cfg").string()},
                          root_ / (std::string(1, b) + ".out"));
    ASSERT_EQ(BinkdNetwork::waitFor(pid, seconds(60)), 0) << TempDir::readFile(log(b) / "binkd.log");
    importOn(b);
    importOn('A');
  }
  std::vector<uint16_t> opponentBoards(char b) const {
    std::vector<uint16_t> boards;
    const auto view = league::loadLeagueView(game(b));
    if (view)
      for (const auto& o : view->opponents) boards.push_back(o.board);
    return boards;
  }
  void writeRoster(char b, const std::string& owner) const {
    testing::writeRoster(game(b) / roster::kRosterFileName, {wrestler(owner, owner + " the Wrestler")});
  }
  roster::WrestlerRecord record(char b) const {
    return roster::PlayerFile::open(game(b) / roster::kRosterFileName).readRecord(1);
  }

 private:
  static std::string lowerTag(char b) { return std::string(3, static_cast<char>(b - 'A' + 'a')); }
  TempDir root_tmp_;
  fs::path root_ = root_tmp_.path();
  int port_;
  pid_t hub_ = 0;
};

TEST(SetUpLeague, ThreeBoardsRunOnWhatSetupWroteAndAFourthJoinsAndLeavesByTheHubsWordAlone) {
  SetUpLeague l;
  l.setUpHub();
  l.join('B', 2);
  l.join('C', 3);
  l.startHub();
  l.writeRoster('A', "Hub");
  l.writeRoster('B', "Bob");
  l.writeRoster('C', "Cat");
  for (char b : {'A', 'B', 'C'}) l.exportOn(b);
  l.poll('B');
  l.poll('C');
  l.exportOn('A');
  l.poll('B');
  l.poll('C');
  EXPECT_EQ(l.opponentBoards('B'), (std::vector<uint16_t>{1, 3})) << l.logOf('B');
  EXPECT_EQ(l.opponentBoards('C'), (std::vector<uint16_t>{1, 2})) << l.logOf('C');

  // C's caller takes on the hub's wrestler (number 2, after C's own) and gives up.
  forfeitMatch(l.game('C'), 1, 2);
  l.exportOn('C');
  l.poll('C');
  EXPECT_EQ(roster::readCount(l.record('A').wins), 1) << l.logOf('A');

  // A fourth board joins: one change at the hub, its own set-up, and nothing else
  // anywhere. The hub's binkd is reloaded as Debian's unit reloads it.
  const std::string cfgB = TempDir::readFile(l.game('B') / "league.cfg");
  const std::string cfgC = TempDir::readFile(l.game('C') / "league.cfg");
  l.join('D', 4);
  l.reloadHub();
  l.writeRoster('D', "Dee");
  l.exportOn('D');
  l.poll('D');  // its wrestler and its request for the league so far reach the hub
  l.poll('D');  // the league so far reaches it
  EXPECT_EQ(l.opponentBoards('D'), (std::vector<uint16_t>{1, 2, 3})) << l.logOf('D');
  l.poll('B');
  l.poll('C');
  EXPECT_EQ(l.opponentBoards('B'), (std::vector<uint16_t>{1, 3, 4})) << l.logOf('B');
  EXPECT_EQ(l.opponentBoards('C'), (std::vector<uint16_t>{1, 2, 4})) << l.logOf('C');
  EXPECT_NE(l.logOf('B').find("from the hub, added 4 DDD"), std::string::npos) << l.logOf('B');
  EXPECT_EQ(TempDir::readFile(l.game('B') / "league.cfg"), cfgB);
  EXPECT_EQ(TempDir::readFile(l.game('C') / "league.cfg"), cfgC);

  // And leaves, by the hub's word again.
  l.run("--league remove-member " + l.game('A').string() + " 4");
  l.reloadHub();
  l.exportOn('A');
  l.poll('B');
  l.poll('C');
  EXPECT_EQ(l.opponentBoards('B'), (std::vector<uint16_t>{1, 3})) << l.logOf('B');
  EXPECT_EQ(l.opponentBoards('C'), (std::vector<uint16_t>{1, 2})) << l.logOf('C');
  // What it sends now is refused: at the hub it comes from a caller binkd no longer
  // knows; a copy that reaches a member by another way is from a removed board.
  l.writeRoster('D', "Dee Two");
  l.exportOn('D');
  l.poll('D');
  EXPECT_NE(l.logOf('A').find("from binkd's non-secure inbound: wrong-link"), std::string::npos) << l.logOf('A');
  const fs::path sent = l.game('D') / "league/sent" / league::packetFileName(4, 2);
  fs::copy_file(sent, l.spool('B') / "grapplon/in-aaa" / sent.filename());
  l.importOn('B');
  EXPECT_NE(l.logOf('B').find("unknown: origin board 4 was removed from the league"), std::string::npos)
      << l.logOf('B');
}

TEST(SetUpLeague, WhatSetupWritesIncludedFromDebiansBinkdCfgPassesBinkdsCheck) {
  const fs::path debian = "/etc/binkd/binkd.cfg";
  if (!fs::exists(debian)) GTEST_SKIP() << "Debian's binkd package is not installed";
  SetUpLeague l;
  l.setUpHub();
  l.join('B', 2);
  TempDir dir;
  for (char b : {'A', 'B'}) {
    SCOPED_TRACE(b);
    // Debian's file as the package installed it, with the one line the guide adds.
    const fs::path cfg = dir / (std::string(1, b) + ".cfg");
    platform::replaceFileAtomically(
        cfg, TempDir::readFile(debian) + "include " + (l.game(b) / "binkd-league.inc").string() + "\n");
    std::string out;
    const pid_t pid = startProcessGroup({binkdProgram(), "-d", cfg.string()}, dir / "dump.txt");
    EXPECT_EQ(BinkdNetwork::waitFor(pid, seconds(20)), 0) << TempDir::readFile(dir / "dump.txt");
    const std::string dump = TempDir::readFile(dir / "dump.txt");
    EXPECT_NE(dump.find(b == 'A' ? "21:1/101@grapplon" : "21:1/102@grapplon"), std::string::npos);
    EXPECT_NE(dump.find("--league import " + l.game(b).string()), std::string::npos) << dump;
    EXPECT_EQ(dump.find("duplicate"), std::string::npos) << dump;
    fs::remove(dir / "dump.txt");
  }
}

}  // namespace
}  // namespace grapplon::testing
