// Two process services of the door: running the sysop's command shell on the local
// terminal (and waiting until the sysop leaves it), and sending standard error nowhere
// when standard output is the caller's line.
#pragma once

#include <string>

#include "platform/environment.h"

namespace grapplon::platform {

// The sysop's command shell: $SHELL, or /bin/sh (on Windows %COMSPEC%, or cmd.exe).
std::string sysopShell(const Environment& env);

// Runs `shell` (a path, started with no arguments) with the door's own terminal as its
// terminal and waits for it to end. The child gets the default actions for the signals
// the door takes over. Returns the shell's exit status, or -1 when it could not be started.
int runCommandShell(const std::string& shell);

// Points descriptor 2 at /dev/null, so that nothing written to standard error can reach
// a caller whose screen is the door's standard output.
void silenceStandardError();

}  // namespace grapplon::platform
