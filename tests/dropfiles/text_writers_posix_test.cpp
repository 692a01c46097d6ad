// A drop file written back keeps its POSIX file mode and is a new file renamed over
// the old one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dropfiles/drop_file.h"
#include "dropfiles/formats.h"
#include "dropfile_test_support.h"

namespace grapplon::testing {
namespace {

using session::CallerSession;

TEST(TextWriters, KeepTheFilesPermissionsAndReplaceItWhole) {
  TempDir dir;
  copyFixture(dir, "door_sys/remote");
  ASSERT_EQ(::chmod((dir / "DOOR.SYS").c_str(), 0640), 0);
  CallerSession s = sessionFor(dir, "DOOR.SYS");
  dropfiles::readDropFile(s, testContext());
  struct stat before{};
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &before), 0);
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
  struct stat after{};
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // A new file was renamed over the old one: a reader holding the old one keeps it whole.
  EXPECT_NE(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace grapplon::testing
