#include "door/session_end.h"

#include "platform/errors.h"

// First cut: both ends stop the run at once; the farewell, the write-back and the error
// log come with the session work.
namespace grapplon::door {

void endSession(DoorContext&, std::string_view) { throw platform::SessionEnd{0}; }

void errorReport(DoorContext&, int, int) { throw platform::SessionEnd{0}; }

std::string errorName(int) { return "Undefined error"; }

}  // namespace grapplon::door
