// The sysop's real terminal as the local console's front end, through ncursesw: the 80x25
// model drawn with CP437 shown as Unicode and PC attributes as colours, and the keyboard
// read as raw bytes and turned into named keys by KeyDecoder.
#pragma once

#include <memory>

#include "platform/local_console.h"

namespace grapplon::platform {

// The terminal on standard input/output, or nullptr when either is not a terminal. Takes
// the character set from the environment's locale. Curses starts on it only when the
// console is first drawn or read, so a terminal that turns out to be the caller's line
// (a drop file that says so) receives nothing; should curses fail then, it stays headless.
std::unique_ptr<ConsoleFrontEnd> makeTerminalFrontEnd();

// The same on a given terminal: keys read from `inFd`, drawing written to `outFd`, the
// terminal type `termType` (nullptr: $TERM). The caller has set the locale. nullptr when
// curses cannot start.
std::unique_ptr<ConsoleFrontEnd> makeTerminalFrontEnd(int inFd, int outFd, const char* termType);

}  // namespace grapplon::platform
