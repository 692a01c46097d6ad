// The harness that starts the door: what the door's environment holds.
#include "door_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

// The harness's own ASAN_OPTIONS (detect_leaks=0 under qemu, where LeakSanitizer stops
// every program it checks) reach the door together with a test's own; a variable of any
// other name is set as the test gives it.
TEST(DoorProcess, SanitizerOptionsAreAddedNotReplaced) {
  struct Case {
    const char* harness;  // nullptr: not set
    std::string shown;
  };
  const char* const saved = ::getenv("ASAN_OPTIONS");
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : {Case{"detect_leaks=0", "detect_leaks=0:verify_asan_link_order=0|LC=C"},
                        Case{nullptr, "verify_asan_link_order=0|LC=C"}}) {
    SCOPED_TRACE(c.harness ? c.harness : "unset");
    if (c.harness)
      ::setenv("ASAN_OPTIONS", c.harness, 1);
    else
      ::unsetenv("ASAN_OPTIONS");
    ::setenv("LC", "harness", 1);
    TempDir dir;
    DoorProcess shell({.args = {"-c", R"(printf '[%s|%s]' "$ASAN_OPTIONS" "LC=$LC")"},
                       .dir = dir.path(),
                       .env = {{"ASAN_OPTIONS", "verify_asan_link_order=0"}, {"LC", "C"}},
                       .program = "/bin/sh"});
    CallerEnd out(shell.terminal());
    EXPECT_TRUE(out.expect("[" + c.shown + "]", 30)) << out.all();
    EXPECT_EQ(shell.waitExit(30), 0);
  }
  ::unsetenv("LC");
  if (restore)
    ::setenv("ASAN_OPTIONS", restore->c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
}

}  // namespace
}  // namespace grapplon::testing
