/*
 * Plays a visit twice on fresh sessions, the exact run first because the lean run replays what it
 * typed; a SessionEnd still leaves the pieces received so far.
 */
#include "support/lean_pair.h"

#include "platform/errors.h"

namespace grapplon::testing {

LeanPair playExactThenLean(const LeanVisit& visit, const SessionOptions& options) {
  LeanPair pair;
  std::vector<FakeTransport::Typed> typed;
  for (const bool lean : {false, true}) {
    TestSession s(options);
    if (lean) s.line.replay(typed);
    try {
      visit(s, lean);
    } catch (const platform::SessionEnd&) {
    }
    (lean ? pair.lean : pair.exact) = s.line.piecesAtWaits();
    if (!lean) typed = s.line.typedLog();
  }
  return pair;
}

}  // namespace grapplon::testing
