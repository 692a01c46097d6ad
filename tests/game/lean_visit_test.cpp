// A new caller's whole visit (the terminal check, the opening screen, creation, a match,
// both scoreboard screens, the farewell) on the door's exact stream and through the lean
// line, the same caller typing the same keys at the same moments: at every wait the
// caller's screen (libvterm, 24 and 25 rows) is the same, cell for cell and cursor.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "door/switches.h"
#include "game/game_context.h"
#include "game/screen_loop.h"
#include "platform/random.h"
#include "scripted_caller.h"
#include "support/bytes.h"
#include "support/door_start.h"
#include "support/lean_pair.h"
#include "support/screen_sameness.h"

namespace grapplon::testing {
namespace {

size_t total(const std::vector<std::string>& pieces) {
  size_t n = 0;
  for (const auto& p : pieces) n += p.size();
  return n;
}

// The visit as a BBS starts it (door.cfg, DOOR.SYS, the screens in the game directory),
// the caller answering every question from what the door sent (the bench's scripted
// caller), the door's chances fixed.
LeanVisit newCallersVisit(bool ansi) {
  return [ansi](TestSession& s, bool lean) {
    for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
      std::filesystem::copy_file(std::filesystem::path(GRAPPLON_SOURCE_DIR) / "screens" / name, s.dir / name);
    s.dir.write("DOOR.SYS", doorSysText({}));
    s.dir.write("door.cfg", doorConfig((s.dir / "DOOR.SYS").string()));
    std::optional<platform::LineRequest> request;
    useFakeLine(s, request);
    s.ctx.switches = door::parseCommandLine(lean ? "door.cfg /LEAN" : "door.cfg", s.env);
    if (ansi) s.line.answer("\x1b[6n", "\x1b[24;80R");
    bench::CallerPlan plan;
    plan.wrestlerName = "Lean Caller";
    plan.forfeitChance = 0;
    plan.scoreboardChance = 1;
    plan.seed = 11;
    bench::ScriptedCaller caller(plan);
    const int id = s.clock.addWaitObserver([&] {
      const std::string typed = caller.next(s.line.sent());
      if (!typed.empty()) s.line.type(typed);
    });
    struct Remove {
      VirtualClock& clock;
      int id;
      ~Remove() { clock.removeWaitObserver(id); }
    } remove{s.clock, id};
    platform::FixedRandom rng(11);
    game::GameContext g(s.ctx, rng);
    game::runGame(g, game::Screen::startUp);
  };
}

// What the BBS shows next, after the door has given the line back: in the colours the
// door's stream left.
std::vector<std::string> withTheBbsNext(std::vector<std::string> pieces) {
  pieces.push_back("BBS");
  return pieces;
}

TEST(LeanVisit, AnAnsiCallerSeesTheSameScreenAtEveryWaitForAThirdOfTheBytes) {
  const LeanPair p = playExactThenLean(newCallersVisit(true));
  const std::string exact = [&] {
    std::string all;
    for (const auto& piece : p.exact) all += piece;
    return all;
  }();
  ASSERT_NE(exact.find("Please Select Move : "), std::string::npos) << "no match was played";
  ASSERT_NE(exact.find("SCORE"), std::string::npos) << "no ranked scoreboard";
  ASSERT_NE(exact.find("WINS LOSS"), std::string::npos) << "no records screen";
  ASSERT_NE(exact.find("reloads."), std::string::npos) << "the visit did not end with the farewell";
  ASSERT_GT(p.exact.size(), 100u);
  for (int rows : {24, 25}) {
    const Sameness s = compareAtWaits(withTheBbsNext(p.exact), withTheBbsNext(p.lean), rows, Coding::cp437);
    EXPECT_TRUE(s.same()) << rows << " rows: " << s.differingWaits << " of " << s.waits << " waits differ; " << s.first;
  }
  EXPECT_LT(total(p.lean) * 3, total(p.exact)) << total(p.lean) << " of " << total(p.exact) << " bytes";
  std::printf("DBG %zu %zu %zu\n", total(p.lean), total(p.exact), p.exact.size());
}

TEST(LeanVisit, APlainCallerGetsTheDoorsStreamUnchanged) {
  const LeanPair p = playExactThenLean(newCallersVisit(false), {.ansi = false});
  ASSERT_GT(p.exact.size(), 100u);
  ASSERT_NE(p.exact.back().find("reloads."), std::string::npos) << "the visit did not end with the farewell";
  EXPECT_EQ(p.lean, p.exact);
}

}  // namespace
}  // namespace grapplon::testing
