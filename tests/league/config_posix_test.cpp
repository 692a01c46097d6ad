// league.cfg on POSIX: a key whose mode lets others read it is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "league/config.h"
#include "league_fixture.h"
#include "platform/files.h"

namespace grapplon::testing {
namespace {

TEST(LeagueConfig, AKeyOthersCanReadIsRefusedWithoutShowingIt) {
  LeagueFixture f;
  const auto key = f.board('B').dir / "league.key";
  const std::string keyText = *platform::readWholeFile(key);
  for (mode_t mode : {0644, 0640, 0602}) {
    ::chmod(key.c_str(), mode);
    try {
      league::loadConfig(f.board('B').dir);
      ADD_FAILURE() << "mode " << std::oct << mode << " was taken";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("chmod 600"), std::string::npos) << what;
      EXPECT_EQ(what.find(keyText.substr(0, 16)), std::string::npos) << "the key is in the message";
    }
  }
  ::chmod(key.c_str(), 0400);
  EXPECT_NO_THROW(league::loadConfig(f.board('B').dir));
  // The nodes read the league's files without the key.
  ::chmod(key.c_str(), 0644);
  EXPECT_NO_THROW(league::loadConfig(f.board('B').dir, false));
}

}  // namespace
}  // namespace grapplon::testing
