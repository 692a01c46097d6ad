// The bench's verdict.
#include "verdict.h"

#include <cmath>

namespace grapplon::bench {

Standing standingOf(const Figure& f) {
  // Presence is tested first because the later checks dereference the optional. All three precede
  // the target test, so a figure printed only for information still counts as unmeasured when its
  // value is unusable.
  if (!f.measured || !std::isfinite(*f.measured) || *f.measured < 0) return Standing::unmeasured;
  if (!f.target) return Standing::information;
  // The target itself is allowed: 5 against a target of 5 is met, 5.1 is missed.
  return *f.measured <= *f.target ? Standing::met : Standing::missed;
}

Verdict judge(const std::vector<Figure>& figures) {
  Verdict v;
  for (const Figure& f : figures) {
    switch (standingOf(f)) {
      case Standing::missed: v.missed.push_back(f.name); break;
      case Standing::unmeasured: v.unmeasured.push_back(f.name); break;
      // Met and information figures leave no trace, so an empty list of figures gives a verdict
      // that holds.
      default: break;
    }
  }
  return v;
}

namespace {
std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : "; ") + n;
  return s;
}
}  // namespace

std::string Verdict::summary() const {
  if (holds()) return "every target met";
  std::string s = "SOME TARGETS NOT MET";
  if (!missed.empty()) s += "\n  over target: " + joined(missed);
  if (!unmeasured.empty()) s += "\n  not measured: " + joined(unmeasured);
  return s;
}

std::string standingText(Standing s) {
  switch (s) {
    case Standing::met: return "pass";
    case Standing::missed: return "FAIL";
    case Standing::unmeasured: return "NOT MEASURED";
    case Standing::information: return "";
  }
  return "";
}

}  // namespace grapplon::bench
