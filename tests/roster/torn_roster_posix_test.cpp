// An append that a full disk cuts short (a file size limit standing in for the disk, in
// a forked process) leaves the roster as it was instead of a torn record at its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/errors.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::PlayerFile;

TEST(TornRoster, AnAppendCutShortByAFullDiskLeavesTheRosterAsItWas) {
  TempDir dir;
  const auto path = dir / "player.dat";
  writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
  const std::string before = fileBytes(path);
  // The file size limit stands in for a full disk: the record's first 100 bytes fit.
  const int pid = spawn([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2 * roster::kRecordSize + 100, 2 * roster::kRecordSize + 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    PlayerFile f = PlayerFile::open(path);
    try {
      f.appendRecord(wrestler("Cy", "C"));
    } catch (const platform::DoorError& e) {
      return e.code() != 0;
    }
    return false;  // the append cannot have succeeded
  });
  EXPECT_TRUE(succeeded(pid)) << "the append reported its failure";
  EXPECT_EQ(fileBytes(path), before);
  PlayerFile f = PlayerFile::open(path);
  EXPECT_EQ(f.appendRecord(wrestler("Cy", "C")), 3) << "the next append takes the next whole number";
}

}  // namespace
}  // namespace grapplon::testing
