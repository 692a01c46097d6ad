// Starting a TestSession as a BBS starts the door: a configuration file and a drop file
// in the game directory, and the session's fake line as the caller's line.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "door/startup.h"
#include "platform/open_line.h"
#include "support/door_sys_text.h"
#include "support/test_session.h"

namespace grapplon::testing {

// The session's fake line becomes the line doorStartUp opens; the request it was asked
// for is kept in `request`.
inline void useFakeLine(TestSession& s, std::optional<platform::LineRequest>& request) {
  s.ctx.makeLine = [&s, &request](const platform::LineRequest& r) {
    request = r;
    return std::move(s.ctx.transport);
  };
}

// The door started from a DOOR.SYS (`fields`) named in door.cfg, as a BBS starts it;
// the line's request is kept in `request`.
inline void startFromDoorSys(TestSession& s, std::optional<platform::LineRequest>& request,
                             const DoorSysFields& fields = {}) {
  s.dir.write("DOOR.SYS", doorSysText(fields));
  s.dir.write("door.cfg", doorConfig((s.dir / "DOOR.SYS").string()));
  useFakeLine(s, request);
  s.ctx.switches = door::parseCommandLine("door.cfg", s.env);
  door::doorStartUp(s.ctx);
}

}  // namespace grapplon::testing
