// The bench's verdict: every figure beside its target, and whether the run as a whole
// holds. A figure that was never measured fails the run as a missed target does, so a
// benchmark filtered away or a measurement that broke off can never read as a pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace grapplon::bench {

struct Figure {
  std::string name;
  std::optional<double> measured;  // none: never measured
  std::string unit;
  std::optional<double> target;  // at most this; none: printed for information
  std::string method;            // one line: what process, what line, what roster
  std::string note;
};

enum class Standing { met, missed, unmeasured, information };

// A figure is unmeasured when it has no value or one no measurement gives (not a
// number, infinite, below zero: every figure here is a time, a size or a count).
Standing standingOf(const Figure& f);

struct Verdict {
  std::vector<std::string> missed;      // names of the figures over their target
  std::vector<std::string> unmeasured;  // names of the figures with no measurement
  bool holds() const { return missed.empty() && unmeasured.empty(); }
  // "every target met", or "SOME TARGETS NOT MET" with the figures named.
  std::string summary() const;
};

Verdict judge(const std::vector<Figure>& figures);

// What the table's last column says for one figure.
std::string standingText(Standing s);

}  // namespace grapplon::bench
