// SIGHUP and SIGTERM taken as a hang-up of the caller's line, SIGPIPE ignored. The
// handler only sets a flag; the line reports it as a lost carrier at the next step.
#pragma once

namespace grapplon::platform {

void installHangupSignals();
bool hangupSignalled();
// For tests: raises or clears the flag as the handler would.
void setHangupSignalled(bool on);

}  // namespace grapplon::platform
