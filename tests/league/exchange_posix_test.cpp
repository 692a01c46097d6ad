// A symlink in a board's inbound on POSIX: refused and moved aside, never read through.
#include <gtest/gtest.h>

#include <sstream>

#include "league/export.h"
#include "league/import.h"
#include "league_fixture.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

TEST(LeagueExchange, ASymlinkInAnInboundIsRefusedAndNeverReadThrough) {
  LeagueFixture f;
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  ASSERT_EQ(f.exportFrom('A').sequence, 1u);
  // A link to a good packet kept elsewhere: whoever can write the inbound could as well
  // point it at any file the board's user may read.
  const fs::path inbound = f.board('B').inboundFrom(f.board('A'));
  fs::create_directories(inbound);
  fs::create_symlink(f.board('A').dir / "league/sent/gl000100000001.gpk", inbound / "gl000100000001.gpk");
  const league::ImportReport r = f.import('B');
  EXPECT_EQ(r.applied, 0);
  EXPECT_EQ(r.refused, 1);
  EXPECT_TRUE(f.remote('B').empty());
  EXPECT_EQ(countLines(f.logOf('B'), "corrupt: a symlink, not a file"), 1) << f.logOf('B');
  EXPECT_TRUE(fs::is_symlink(f.board('B').dir / "league/refused/corrupt/gl000100000001.gpk"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(inbound / "gl000100000001.gpk")));
  EXPECT_TRUE(fs::exists(f.board('A').dir / "league/sent/gl000100000001.gpk"));
}

}  // namespace
}  // namespace grapplon::testing
