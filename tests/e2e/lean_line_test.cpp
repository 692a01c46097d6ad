// The built door as a BBS starts it, a /UTF8 caller on a pseudo-terminal, once on the
// door's exact line and once with /LEAN: the same keys at the same questions, and at each
// of them the two callers' screens (libvterm taking UTF-8, 24 and 25 rows) are the same.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door_process.h"
#include "support/door_sys_text.h"
#include "support/screen_sameness.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

double steady() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Caller {
  Caller(const std::vector<std::string>& switches, int rows) {
    for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
      fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name);
    dir.write("DOOR.SYS", doorSysText({}));
    dir.write("door.cfg", doorConfig((dir / "DOOR.SYS").string()));
    DoorLaunch launch{.dir = dir.path()};
    launch.args = {"door.cfg", "/STDIO", "/UTF8"};
    launch.args.insert(launch.args.end(), switches.begin(), switches.end());
    door = std::make_unique<DoorProcess>(launch);
    line = std::make_unique<CallerEnd>(door->terminal());
    line->answer("\x1b[6n", "\x1b[" + std::to_string(rows) + ";80R");
    screen = std::make_unique<VtermScreen>(rows);
  }
  // The screen as everything received so far leaves it.
  const VtermScreen& shown() {
    screen->feedUtf8(line->all().substr(fed));
    fed = line->all().size();
    return *screen;
  }
  TempDir dir;
  std::unique_ptr<DoorProcess> door;
  std::unique_ptr<CallerEnd> line;
  std::unique_ptr<VtermScreen> screen;
  size_t fed = 0;
};

// Reads what either door sends (poll on both lines) until the two screens are the same,
// or 30 s pass; false then.
bool sameScreensSoon(Caller& a, Caller& b, int rows) {
  const double deadline = steady() + 30;
  for (;;) {
    if (differingCells(a.shown(), b.shown(), rows) == 0) return true;
    const double left = deadline - steady();
    if (left <= 0) return false;
    pollfd p[2] = {{a.door->terminal(), POLLIN, 0}, {b.door->terminal(), POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      CallerEnd& line = *(i == 0 ? a : b).line;
      const size_t had = line.all().size();
      if (p[i].revents) line.waitFor([had](const std::string& all) { return all.size() > had; }, 1);
    }
  }
}

TEST(LeanLineDoor, AUtf8CallerSeesTheSameScreensAsOnTheExactLine) {
  for (int rows : {24, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Caller exact({}, rows), lean({"/LEAN"}, rows);
    // At each question: the exact door's screen once it has asked, and the lean door's
    // screen the same once it has sent its part.
    auto atQuestion = [&](const std::string& question) {
      ASSERT_TRUE(exact.line->expect(question)) << question;
      ASSERT_TRUE(sameScreensSoon(exact, lean, rows)) << "at \"" << question << "\": " << [&] {
        std::string first;
        differingCells(exact.shown(), lean.shown(), rows, &first);
        return first;
      }();
    };
    auto type = [&](const std::string& keys) {
      for (char key : keys) {
        const std::string k(1, key);
        exact.line->send(k);
        lean.line->send(k);
        // The echo (or the next screen) before the next key, as a caller's fingers go, and
        // the same on both screens.
        ASSERT_TRUE(exact.line->waitFor([n = exact.line->all().size()](const std::string& all) { return all.size() > n; }, 30));
        ASSERT_TRUE(sameScreensSoon(exact, lean, rows)) << "after the key " << static_cast<int>(key);
      }
    };
    atQuestion("to Continue");
    // The opening screen is a screen file, sent as it is; what follows is the game's.
    const size_t exactFrom = exact.line->all().size(), leanFrom = lean.line->all().size();
    type("\r");
    atQuestion("call Yourself? ");
    type("Lean Caller\r");
    atQuestion("alignment you wish to have: ");
    type("1\r");
    atQuestion("say to the crowd :");
    // The lean line sent far less for the same screens.
    const size_t exactBytes = exact.line->all().size() - exactFrom, leanBytes = lean.line->all().size() - leanFrom;
    EXPECT_LT(leanBytes * 2, exactBytes) << leanBytes << " of " << exactBytes << " bytes";
  }
}

}  // namespace
}  // namespace grapplon::testing
