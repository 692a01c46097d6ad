// One visit played twice in process, as two callers on identical lines would play it:
// first on the door's exact stream, then through the lean line, the second caller
// typing what the first typed at the same moments of virtual time. Both streams are
// kept cut at every wait, for the sameness check (support/screen_sameness.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/test_session.h"

namespace grapplon::testing {

struct LeanPair {
  std::vector<std::string> exact, lean;  // what the caller received, piece by piece between waits
};

// `visit` plays the visit on a fresh session: with `lean` it puts the caller on the lean
// line (the switch /LEAN, or display::chooseLeanLine for a session that opens no line).
// Whatever it scripts the caller to type counts in the exact run only; in the lean run
// the line types what the exact run's caller typed. A SessionEnd ends a run.
using LeanVisit = std::function<void(TestSession&, bool lean)>;
LeanPair playExactThenLean(const LeanVisit& visit, const SessionOptions& options = {});

}  // namespace grapplon::testing
