// Replays the saved corpus of the session fuzz targets (the input loop, the mark-up, the
// roster file, the console device) as an ordinary test, so the g++ build with its
// sanitizers checks every input the clang fuzzers kept or found. A finding aborts the
// test program, which ctest reports as a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "league_targets.h"
#include "session_targets.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using Body = int (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Body body;
  friend void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }
};

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EverySavedInputRunsClean) {
  const fs::path folder = fs::path(GRAPPLON_SOURCE_DIR) / "tests/fuzz/corpus" / GetParam().name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = *platform::readWholeFile(entry.path());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(GetParam().body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    ++count;
  }
  EXPECT_GT(count, 0u) << "no saved corpus in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Session, FuzzCorpus,
                         ::testing::Values(Target{"read_answer", fuzz::runReadAnswer},
                                           Target{"display_text", fuzz::runDisplayText},
                                           Target{"roster_file", fuzz::runRosterFile},
                                           Target{"ansi_sys", fuzz::runAnsiSys},
                                           Target{"monitor_status", fuzz::runMonitorStatus},

                                           Target{"league_packet", fuzz::runLeaguePacket}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace grapplon::testing
