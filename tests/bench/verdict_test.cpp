/*
 * Checks how benchmark figures are judged: standingOf places one figure by its measurement and
 * target, and judge gathers a list of them into a Verdict. A missed or unmeasured figure fails the
 * run and is named in the summary, while a measured one without a target is information and fails
 * nothing.
 */
#include "verdict.h"

#include <gtest/gtest.h>

#include <cmath>

namespace grapplon::bench {
namespace {

Figure figure(std::string name, std::optional<double> measured, std::optional<double> target) {
  return {std::move(name), measured, "ms", target, "how", ""};
}

TEST(BenchVerdict, EachFigureStandsByItsMeasurementAndTarget) {
  struct Case {
    std::optional<double> measured, target;
    Standing standing;
  };
  // NaN compares false with every number, so a bare comparison with the target could not tell it
  // from a real result; these rows pin NaN, infinity and negatives as unmeasured. Zero still
  // counts as a measurement.
  const Case cases[] = {
      {1.5, 2.0, Standing::met},
      {2.0, 2.0, Standing::met},  // the target is "at most"
      {2.01, 2.0, Standing::missed},
      {0.0, 2.0, Standing::met},
      {std::nullopt, 2.0, Standing::unmeasured},
      {-1.0, 2.0, Standing::unmeasured},  // what a missing benchmark used to come back as
      {std::nan(""), 2.0, Standing::unmeasured},
      {INFINITY, 2.0, Standing::unmeasured},
      {75000.0, std::nullopt, Standing::information},
      {std::nullopt, std::nullopt, Standing::unmeasured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measured ? std::to_string(*c.measured) : "none");
    EXPECT_EQ(standingOf(figure("f", c.measured, c.target)), c.standing);
  }
}

TEST(BenchVerdict, AMissedOrUnmeasuredFigureFailsTheRunByName) {
  // The unmeasured figure stands first here, yet the summary names the missed one first. The start
  // (2.7 against 10) and the figure without a target appear in neither list.
  const std::vector<Figure> all = {
      figure("roster: findOwner", std::nullopt, 20),  // filtered away
      figure("echo: 99th percentile", 2.7, 2),
      figure("start: first byte", 2.7, 10),
      figure("bytes: the visit", 75000, std::nullopt),
  };
  const Verdict v = judge(all);
  EXPECT_FALSE(v.holds());
  EXPECT_EQ(v.missed, std::vector<std::string>{"echo: 99th percentile"});
  EXPECT_EQ(v.unmeasured, std::vector<std::string>{"roster: findOwner"});
  EXPECT_EQ(v.summary(),
            "SOME TARGETS NOT MET\n  over target: echo: 99th percentile\n  not measured: roster: findOwner");

  // With nothing over target, the summary leaves that line out.
  const Verdict onlyUnmeasured = judge({figure("memory: 1M", std::nullopt, 8), figure("start", 1, 10)});
  EXPECT_FALSE(onlyUnmeasured.holds());
  EXPECT_EQ(onlyUnmeasured.summary(), "SOME TARGETS NOT MET\n  not measured: memory: 1M");
}

TEST(BenchVerdict, MetAndInformationFiguresHold) {
  const Verdict v = judge({figure("start", 2.7, 10), figure("bytes", 75000, std::nullopt)});
  EXPECT_TRUE(v.holds());
  EXPECT_EQ(v.summary(), "every target met");
  // An empty run measured nothing it promised, and holds nothing either way.
  EXPECT_TRUE(judge({}).holds());
}

}  // namespace
}  // namespace grapplon::bench
