// Files that reach a board's inbound and must not hurt it: another board's wrestler
// reached around the origin check, a file far larger than any packet, a name with
// control bytes, a FIFO or a folder under a packet's name, a sealed packet from a caller
// binkd did not know; and names on the roster that would drive a caller's terminal from
// the bulletins. Each is refused with one line, or shown as visible text, and the rest
// of the inbound is taken as usual.
#include <gtest/gtest.h>

#include <sstream>

#include "league/bulletin.h"
#include "league/commands.h"
#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/status.h"
#include "league/wire.h"
#include "league_fixture.h"
#include "platform/files.h"
#include "platform/locked_file.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

TEST(InboundFaults, AMemberCannotReachAnotherBoardsWrestlerThroughItsOwnIds) {
  LeagueFixture f;
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  f.propagate('A');
  const auto before = f.remote('C');
  ASSERT_EQ(before.size(), 1u);
  // B chooses an id that, mixed with its own board number, lands on the hub's wrestler.
  const uint64_t forged = before[0].id ^ (uint64_t{1} << 48) ^ (uint64_t{2} << 48);
  const league::WrestlerUpdate impostor{forged, 99, roster::encode(wrestler("Impostor", "Impostor"))};
  platform::replaceFileAtomically(hubInbound(f, 'C') / league::packetFileName(2, 1),
                                  packetBytes(f.config('C'), 2, 1, {impostor}));
  ASSERT_EQ(f.import('C').applied, 1) << f.logOf('C');
  const auto after = f.remote('C');
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].board, 1);
  EXPECT_EQ(after[0].image, before[0].image) << "the hub's wrestler is the hub's";
  EXPECT_EQ(after[0].revision, before[0].revision);
  EXPECT_EQ(after[1].board, 2);
  EXPECT_EQ(after[1].id, forged);
}

// A file longer than any packet beside a good one: refused without being read, and the
// good one applied in the same run.
TEST(InboundFaults, AFileLongerThanAnyPacketIsSetAsideUnreadAndTheGoodOneApplied) {
  LeagueFixture f;
  const fs::path inbound = hubInbound(f, 'B');
  const fs::path junk = inbound / "gl000100000002.gpk";
  {
    const auto file = platform::LockedFile::open(junk, platform::LockedFile::Access::readWriteCreate);
    file.writeExactly("GLPK", 4, 0);
    file.truncate(off_t{3} << 29);  // 1.5 GiB, sparse
  }
  const league::WrestlerUpdate w{5, 1, roster::encode(wrestler("Hub Owner", "Hub Champ"))};
  platform::replaceFileAtomically(inbound / "gl000100000001.gpk", packetBytes(f.config('B'), 1, 1, {w}));
  const league::ImportReport r = f.import('B');
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(f.remote('B').size(), 1u);
  const std::string log = f.logOf('B');
  EXPECT_NE(log.find("refused gl000100000002.gpk from link AAA: oversize: 1610612736 bytes"), std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(f.board('B').dir / "league/refused/oversize/gl000100000002.gpk"));
  EXPECT_FALSE(fs::exists(junk));
}

// A folder under a packet's name is refused with its one line and moved aside, never
// opened (and what else is no regular file: inbound_faults_posix_test.cpp).
TEST(InboundFaults, AFolderUnderAPacketsNameIsRefusedAndMovedAside) {
  LeagueFixture f;
  const fs::path inbound = hubInbound(f, 'B');
  fs::create_directories(inbound / "gl000100000008.gpk");
  const league::ImportReport r = f.import('B');
  EXPECT_EQ(r.refused, 1);
  const std::string log = f.logOf('B');
  EXPECT_EQ(countLines(log), 1) << log;
  EXPECT_NE(log.find("refused gl000100000008.gpk from link AAA: corrupt: a folder, not a file"), std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_directory(f.board('B').dir / "league/refused/corrupt/gl000100000008.gpk"));
  EXPECT_TRUE(fs::is_empty(inbound));
  EXPECT_EQ(f.import('B').refused, 0) << "nothing is left to refuse again";
}

TEST(InboundFaults, ASealedPacketFromACallerWithoutAPasswordIsRefused) {
  LeagueFixture f;
  const fs::path insecure = f.board('B').dir / "inbound" / "insecure";
  fs::create_directories(insecure);
  f.appendConfig('B', "insecure-inbound = " + insecure.string() + "\n");
  const league::WrestlerUpdate w{5, 1, roster::encode(wrestler("Hub Owner", "Hub Champ"))};
  platform::replaceFileAtomically(insecure / "gl000100000001.gpk", packetBytes(f.config('B'), 1, 1, {w}));
  const league::ImportReport r = f.import('B');
  EXPECT_EQ(r.applied, 0);
  EXPECT_EQ(r.refused, 1);
  EXPECT_TRUE(f.remote('B').empty());
  EXPECT_NE(f.logOf('B').find("refused gl000100000001.gpk from binkd's non-secure inbound: wrong-link: "),
            std::string::npos)
      << f.logOf('B');
  EXPECT_TRUE(fs::exists(f.board('B').dir / "league/refused/wrong-link/gl000100000001.gpk"));
  EXPECT_TRUE(fs::is_empty(insecure));
}

// `grapplon --league status game` from the folder above: every path of league.cfg is
// the game directory's, taken once.
TEST(InboundFaults, ARelativeGameDirectoryIsTheWorkingDirectorysAndTakenOnce) {
  LeagueFixture f;
  f.appendConfig('B', "key-file = league.key\n");
  for (const char* what : {"status", "import", "export"}) {
    SCOPED_TRACE(what);
    std::ostringstream out, err;
    EXPECT_EQ(league::leagueCommand({what, "B"}, f.root(), LeagueFixture::kNow, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_TRUE(fs::exists(f.board('B').dir / "league/state.dat"));
}

TEST(InboundFaults, NamesThatWouldDriveACallersTerminalAreVisibleTextInEveryBulletin) {
  LeagueFixture f;
  const std::string hostile = "\x1b]0;owned\x07" "Bad\x1b[6n\x08\x7f\x9b" "1m Guy";
  f.writeRoster('B', {wrestler("Mal", hostile)});
  const league::BulletinData data = league::gatherBulletin(f.board('B').dir);
  ASSERT_EQ(data.local.size(), 1u);
  struct Case {
    const char* what;
    std::string bytes;
    std::string allowed;  // control bytes the format itself uses
  };
  const std::vector<Case> cases = {{"ansi", league::bulletinAnsi(data), "\x1b\r\n"},
                                   {"text", league::bulletinText(data), "\r\n"},
                                   {"html", league::bulletinHtml(data), "\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (unsigned char b : c.bytes) {
      if (c.allowed.find(static_cast<char>(b)) != std::string::npos) continue;
      EXPECT_TRUE(b >= 0x20 && b != 0x7F && b != 0x9B) << "byte " << static_cast<int>(b);
    }
    EXPECT_EQ(c.bytes.find("\x1b]"), std::string::npos);
    EXPECT_EQ(c.bytes.find("\x1b[6n"), std::string::npos);
    EXPECT_NE(c.bytes.find("Bad"), std::string::npos);
  }
}

}  // namespace
}  // namespace grapplon::testing
