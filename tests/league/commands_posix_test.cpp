// The league's commands as the sysop, cron and binkd run them: the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "league/config.h"
#include "league/setup.h"
#include "league_fixture.h"
#include "platform/files.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

// The status stays -1 unless the program ended by itself, so a death by signal can't pass for the
// status 1 of a refused command.
struct Ran {
  int status = -1;
  std::string output;  // standard output and standard error
};

// The command goes through the shell, so callers quote the paths in args themselves. Output is
// read to its end before pclose, or a program with much to say could block on a full pipe. What
// pclose returns is a wait status, from which WEXITSTATUS takes the exit code.
Ran run(const std::string& args) {
  Ran r;
  const std::string command = std::string("'") + GRAPPLON_BINARY + "' " + args + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The single quotes make the shell take the path as one word, spaces included.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The commands build on one another: the import needs B's delivered packet, the status shows what
// that import applied, and the bulletin needs the scoreboard from the hub's export.
TEST(LeagueCommands, ExportImportStatusAndBulletinFromTheCommandLine) {
  LeagueFixture f;
  f.writeRoster('B', {wrestler("Bob", "Bone Crusher")});
  Ran e = run("--league export " + quoted(f.board('B').dir));
  EXPECT_EQ(e.status, 0) << e.output;
  // The first export of a member also asks the hub for the league so far.
  EXPECT_EQ(e.output, "exported packet 1: 1 wrestlers, 0 gone, 0 match halves, 1 resend requests\n");
  // The fixture plays the mailer here; without this step the hub's inbound is empty and nothing
  // would be applied.
  f.deliver('B', 'A');
  Ran i = run("--league import " + quoted(f.board('A').dir));
  EXPECT_EQ(i.status, 0) << i.output;
  EXPECT_EQ(i.output, "imported: 1 applied, 0 held, 0 duplicates, 0 refused\n");
  Ran s = run("--league status " + quoted(f.board('A').dir));
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_NE(s.output.find("League Test League, season 1\nThis board: 1 AAA 21:1/101 (the hub)\n"),
            std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("Board 2 BBB: last packet applied 1"), std::string::npos) << s.output;
  // The hub publishes the league scoreboard at its export.
  EXPECT_EQ(
      run("--league export " + quoted(f.board('A').dir)).output,
      "exported packet 1: 0 wrestlers, 0 gone, 0 match halves, 0 resend requests, the league scoreboard\n");
  Ran b = run("--bulletin " + quoted(f.board('A').dir));
  EXPECT_EQ(b.status, 0) << b.output;
  // The hub has no wrestlers of its own, so this name can come only from the league scoreboard
  // that its export has just published.
  EXPECT_NE(TempDir::readFile(f.board('A').dir / "bulletin.asc").find("Bone Crusher"), std::string::npos);
}

TEST(LeagueCommands, MistakesEndWithOneAndTheKeyIsNeverPrinted) {
  LeagueFixture f;
  // The file is 64 characters of key and a line end. The key is read for comparison before its
  // mode is opened up, and the loop looks for just the first 12 characters, so a shortened key in
  // a message is caught too.
  const std::string key = TempDir::readFile(f.board('B').dir / "league.key").substr(0, 64);
  ::chmod((f.board('B').dir / "league.key").c_str(), 0644);
  for (const char* what : {"export", "import", "status"}) {
    const Ran r = run(std::string("--league ") + what + " " + quoted(f.board('B').dir));
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_NE(r.output.find("chmod 600"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(key.substr(0, 12)), std::string::npos) << r.output;
  }
  EXPECT_EQ(run("--league").status, 1);
  const Ran wrong = run("--league frobnicate");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.output.find("Usage: grapplon --league import|export|status"), std::string::npos);
}

TEST(LeagueCommands, SetupWritesSamplesThatAreAWorkingLeagueConfiguration) {
  TempDir dir;
  const Ran r = run("--setup " + quoted(dir / "game"));
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path game = dir / "game";
  const std::string binkd = TempDir::readFile(game / "binkd-league.sample");
  EXPECT_NE(binkd.find("exec \"!/usr/bin/grapplon --league import /srv/bbs/grapplon\" *.gpk*"),
            std::string::npos);
  EXPECT_NE(binkd.find("include /srv/bbs/grapplon/binkd-league.inc"), std::string::npos);
  fs::copy_file(game / "league.cfg.sample", game / "league.cfg");
  // The sample configuration is loaded together with a key, so one is put in place in the layout
  // the key command writes: 64 characters and a line end. Its mode must be 0600 before loadConfig,
  // which refuses a key that others may read.
  platform::replaceFileAtomically(game / "league.key", std::string(64, 'a') + "\n");
  ::chmod((game / "league.key").c_str(), 0600);
  const league::LeagueConfig c = league::loadConfig(game);
  EXPECT_EQ(c.self.id, 2);
  EXPECT_EQ(c.hub.address.text(), "21:1/101");
  // A second setup keeps what is there.
  platform::replaceFileAtomically(game / "league.cfg.sample", "mine\n");
  ASSERT_EQ(run("--setup " + quoted(game)).status, 0);
  EXPECT_EQ(TempDir::readFile(game / "league.cfg.sample"), "mine\n");
}

}  // namespace
}  // namespace grapplon::testing


namespace grapplon::testing {
namespace {

// Runs the set-up inside the test process rather than through the binary. Names in args are taken
// relative to dir, so "game" puts the key at dir/game/league.key. A given err is overwritten with
// this call's error text, and is empty when there was none.
int setup(const std::vector<std::string>& args, const fs::path& dir, std::string* err = nullptr) {
  std::ostringstream out, e;
  const int status = league::setupCommand(args, dir, "/usr/bin/grapplon", out, e);
  if (err) *err = e.str();
  return status;
}

TEST(LeagueSetup, AKeyIsNewMode0600AndNeverReplacedAndABoardIsNeverTakenTwice) {
  TempDir dir;
  ASSERT_EQ(setup({"key", "game"}, dir.path()), 0);
  const fs::path key = dir / "game/league.key";
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // The mask drops the file type bits that stat returns in the same field and leaves the
  // permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = TempDir::readFile(key);
  EXPECT_EQ(first.size(), 65u);
  std::string err;
  // The second call must fail and leave the key byte for byte as it was: a new key on one board
  // would no longer match the one the other boards hold.
  EXPECT_EQ(setup({"key", "game"}, dir.path(), &err), 1);
  EXPECT_NE(err.find("is there already"), std::string::npos) << err;
  EXPECT_EQ(TempDir::readFile(key), first);

  const std::string spool = (dir / "spool").string();
  // The hub comes first, for add-member extends the configuration that this call writes.
  ASSERT_EQ(setup({"setup", "hub", "hub", "--league", "L", "--board", "1 AAA 21:1/101", "--host", "h:1", "--spool", spool,
                   "--log", spool},
                  dir.path()),
            0);
  ASSERT_EQ(setup({"add-member", "hub", "2 BBB 21:1/102"}, dir.path()), 0);
  const std::string cfg = TempDir::readFile(dir / "hub/league.cfg");
  // The lines clash in one field at a time: id 2 is taken, then tag BBB, then the hub's own tag
  // AAA. The address 21:1/103 is free in all three, so the refusal has to come from the id or the
  // tag. Comparing league.cfg afterwards shows that no refused member was half added.
  for (const char* again : {"2 CCC 21:1/103", "3 BBB 21:1/103", "3 AAA 21:1/103"}) {
    EXPECT_EQ(setup({"add-member", "hub", again}, dir.path(), &err), 1) << again;
    EXPECT_NE(err.find("is in the league already"), std::string::npos) << err;
  }
  EXPECT_EQ(TempDir::readFile(dir / "hub/league.cfg"), cfg);
  // No such join file exists, so the member's set-up has nothing to take the league from and must
  // end with 1.
  EXPECT_EQ(setup({"setup", "member", "b", "nothing.cfg"}, dir.path(), &err), 1);
  EXPECT_EQ(setup({"setup", "hub", "hub", "--league", "L", "--board", "1 AAA 21:1/101", "--host", "h"}, dir.path(), &err), 1)
      << "a hub set up again keeps its keys";
  // add-member made this file for board BBB, with the tag in lower case in its name.
  ASSERT_EQ(::stat((dir / "hub/join-bbb.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the join file holds the league key";
  ASSERT_EQ(::stat((dir / "hub/binkd-league.inc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "binkd-league.inc holds the session passwords";
}

}  // namespace
}  // namespace grapplon::testing
