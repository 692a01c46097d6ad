#include "support/test_session.h"

namespace grapplon::testing {

TestSession::TestSession(SessionOptions o)
    : console(), ctx(clock, console, env, dir.path()), line(installFakeLine(ctx, clock)) {
  // The session's drop file is written back into the game directory when a test ends it.
  setUpCaller(ctx.session, o, dir.path());
  ctx.keyboardTimeout = 15000;
  ctx.configuration.BbsName = "Test BBS";
}

}  // namespace grapplon::testing
