// SIGHUP and SIGTERM taken as a hang-up of the caller's line, SIGPIPE ignored. The
// handler sets a flag, which the line reports as a lost carrier at the next step, and
// writes a byte to a pipe, so that a wait that began just before the signal wakes too.
// The take-over signal (node_lock.h: a new door on this node) is a hang-up as well, and
// says besides that the node, and its drop file, are another door's now.
#pragma once

#include "platform/wait.h"

namespace grapplon::platform {

void installHangupSignals();
bool hangupSignalled();
// True once the take-over signal has come (hangupSignalled() is then true too).
bool takenOverSignalled();
// For tests: raise or clear the flags as the handlers would.
void setHangupSignalled(bool on);
void setTakenOverSignalled(bool on);
// The pipe's reading end, readable once a hang-up signal has come since the last
// drainHangupWake (kNoWaitHandle before installHangupSignals). A wait adds it to its
// handles; the loop drains it before it looks at the flag, so a signal is never slept
// through.
WaitHandle hangupWakeHandle();
void drainHangupWake();

}  // namespace grapplon::platform
