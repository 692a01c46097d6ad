// Inbound files on POSIX alone: what is no regular file under a packet's name, a FIFO
// among them, is refused with its one line and moved aside, never opened (a FIFO's open
// would wait for a writer); a name with control bytes (no Windows name has them) is
// logged as visible text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "league/import.h"
#include "platform/files.h"
#include "league_fixture.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

TEST(InboundFaults, AFifoOrAFolderUnderAPacketsNameIsRefusedAndMovedAside) {
  LeagueFixture f;
  const fs::path inbound = hubInbound(f, 'B');
  ASSERT_EQ(::mkfifo((inbound / "gl000100000007.gpk").c_str(), 0644), 0);
  fs::create_directories(inbound / "gl000100000008.gpk");
  const league::ImportReport r = f.import('B');
  EXPECT_EQ(r.refused, 2);
  const std::string log = f.logOf('B');
  EXPECT_EQ(countLines(log), 2) << log;
  EXPECT_NE(log.find("refused gl000100000007.gpk from link AAA: corrupt: a FIFO, not a file"), std::string::npos)
      << log;
  EXPECT_NE(log.find("refused gl000100000008.gpk from link AAA: corrupt: a folder, not a file"), std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_fifo(f.board('B').dir / "league/refused/corrupt/gl000100000007.gpk"));
  EXPECT_TRUE(fs::is_directory(f.board('B').dir / "league/refused/corrupt/gl000100000008.gpk"));
  EXPECT_TRUE(fs::is_empty(inbound));
  EXPECT_EQ(f.import('B').refused, 0) << "nothing is left to refuse again";
}

TEST(InboundFaults, ANameWithControlBytesIsLoggedAsVisibleText) {
  LeagueFixture f;
  const std::string name = "x\x1b[2J\ny\x07.gpk";
  platform::replaceFileAtomically(hubInbound(f, 'B') / name, "not a packet");
  EXPECT_EQ(f.import('B').refused, 1);
  const std::string log = f.logOf('B');
  EXPECT_EQ(countLines(log), 1) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_EQ(log.find('\x07'), std::string::npos) << log;
  EXPECT_NE(log.find("refused x\\x1b[2J\\x0ay\\x07.gpk from link AAA: corrupt: "), std::string::npos) << log;
}

}  // namespace
}  // namespace grapplon::testing
