// A new caller's whole visit (the terminal check, the opening screen, creation, a match,
// both scoreboard screens, the farewell) on the door's exact stream and through the lean
// line, the same caller typing the same keys at the same moments: at every wait the
// caller's screen (libvterm, 24 and 25 rows) is the same, cell for cell and cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_process_visit.h"
#include "support/bytes.h"
#include "support/lean_pair.h"
#include "support/screen_sameness.h"

namespace grapplon::testing {
namespace {

size_t total(const std::vector<std::string>& pieces) {
  size_t n = 0;
  for (const auto& p : pieces) n += p.size();
  return n;
}

// A new caller who creates a wrestler, fights one match and looks at both scoreboard
// screens, the door's chances fixed.
testing::LeanVisit newCallersVisit(bool ansi) {
  bench::CallerPlan plan;
  plan.wrestlerName = "Lean Caller";
  plan.forfeitChance = 0;
  plan.scoreboardChance = 1;
  plan.seed = 11;
  return bench::InProcessVisit(plan, ansi).visit();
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
}

// Keys typed one at a time at the name question (a backspace among them), then a paste of
// words far longer than the answer may be (wrapped lines, then bells), then ENTER.
TEST(LeanVisit, TypedKeysAndAPasteShowTheSameAsTheExactEcho) {
  bench::CallerPlan plan;
  plan.seed = 11;
  bench::InProcessVisit visit(plan);
  std::string paste;
  while (paste.size() < 4096) paste += "the caller pastes a paragraph of words ";
  visit.typeAt("wrestler name", {"R", "a", "v", "\b", "x", "g", paste.substr(0, 4096), "\r"});
  const LeanPair p = playExactThenLean(visit.visit());
  ASSERT_EQ(visit.typedAt().size(), 8u);
  for (int rows : {24, 25}) {
    const Sameness s = compareAtWaits(p.exact, p.lean, rows, Coding::cp437);
    EXPECT_TRUE(s.same()) << rows << " rows: " << s.differingWaits << " of " << s.waits << " waits differ; " << s.first;
  }
  // After the first key and the backspace's own colours, a key is the key alone.
  const size_t afterG = visit.typedAt()[5];
  EXPECT_SENT(p.lean[afterG], "g");
}

TEST(LeanVisit, APlainCallerGetsTheDoorsStreamUnchanged) {
  const LeanPair p = playExactThenLean(newCallersVisit(false), {.ansi = false});
  ASSERT_GT(p.exact.size(), 100u);
  ASSERT_NE(p.exact.back().find("reloads."), std::string::npos) << "the visit did not end with the farewell";
  EXPECT_EQ(p.lean, p.exact);
}

}  // namespace
}  // namespace grapplon::testing
