// Choosing the reader and the writer of a drop file. Each format has one reader and one
// writer of its own, pure over text or bytes; this is where the door calls them.
#pragma once

#include <string>

#include "session/caller_session.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace grapplon::dropfiles {

// What a reader or writer needs besides the session: "today" and the time of day, the
// environment (PCBDAT), the sysop's names from the configuration, and for GTUSER.BBS the
// port and node from configuration lines 5 and 6.
struct DropFileContext {
  platform::CivilTime now;
  const platform::Environment* env = nullptr;
  std::string sysopFirstName, sysopLastName;
  int16_t gtuserComPort = 1, gtuserNodeNumber = 1;
};

// The kind a drop-file path names (tested in the door's order: PCBOARD.SYS, USERS.SYS,
// DOOR32.SYS, DOOR.SYS, CALLINFO.BBS, DORINFO, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS,
// TRIBBS.SYS), or session::kNoDropFile when it names none. `path` is already trimmed and in capitals.
int16_t dropFileKindOf(const std::string& path);

// Runs the reader for session.DropFilePath (for USERINFO.DAT: DOOR.SYS beside it first).
// Each part of the path that does not exist as written is matched ignoring letter case
// (the configuration gives it in capitals; door32.sys may be in small letters).
// A missing file raises MissingDropFile; a file too short for its record or a number too
// large for its field raises DoorError (62, 6).
void readDropFile(session::CallerSession& session, const DropFileContext& context);
// Writes the drop file back by session.DropFileKind (a new file renamed over the old).
// Returns false for a kind that has no writer where one is needed (0: no reader ran);
// true when it wrote, or when the kind writes nothing (GTUSER.BBS, DOOR32.SYS).
bool writeDropFile(const session::CallerSession& session, const DropFileContext& context);

}  // namespace grapplon::dropfiles
