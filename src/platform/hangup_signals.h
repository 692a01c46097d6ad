// SIGHUP and SIGTERM taken as a hang-up of the caller's line, SIGPIPE ignored. The
// handler sets a flag, which the line reports as a lost carrier at the next step, and
// writes a byte to a pipe, so that a wait that began just before the signal wakes too.
#pragma once

namespace grapplon::platform {

void installHangupSignals();
bool hangupSignalled();
// For tests: raises or clears the flag as the handler would.
void setHangupSignalled(bool on);
// The pipe's reading end, readable once a hang-up signal has come since the last
// drainHangupWake (-1 before installHangupSignals). A wait adds it to its descriptors;
// the loop drains it before it looks at the flag, so a signal is never slept through.
int hangupWakeFd();
void drainHangupWake();

}  // namespace grapplon::platform
