// Which line the caller is on, and taking it over: standard input/output, a socket or
// serial descriptor handed over on DOOR32.SYS, or a serial device by port number; the
// FOSSIL-mode signature test; the carrier watch armed once the line is open.
#pragma once

#include <string>

#include "door/door_context.h"
#include "platform/open_line.h"

namespace grapplon::door {

// The line the switches and the drop file name:
// - /STDIO: standard input/output (with /TELNET the door is itself the telnet server);
// - /CONNECT:port: a connection the door makes to that port on 127.0.0.1, telnet
//   filtered only with /TELNET (the host at the other end does the telnet work);
// - DOOR32.SYS comm type 0, 1 or 2: what the handle on line 2 is decides: a socket
//   (telnet filtered as socketNeedsTelnet says), a terminal (a serial line); -1, a number
//   that is not open, or the door's own standard input/output: standard input/output; a
//   regular file, directory, pipe or anything else: unusable (a configuration error);
// - otherwise port N > 0: the serial device of COM<N> or /dev/ttyS<N-1>; port 0: none.
platform::LineRequest chooseCallerLine(const DoorContext& ctx);

// Whether a DOOR32.SYS socket carries the telnet protocol: /NOTELNET no, /TELNET yes;
// otherwise yes unless line 4 names Synchronet, whose relay does the telnet work itself.
bool socketNeedsTelnet(const DoorContext& ctx);

// Makes and opens the line of `request` and arms the carrier watch. The local console
// becomes headless (the sysop watches through the monitor) unless /CONSOLE asks for the
// door's own terminal, which is never granted with the caller on standard input/output.
// In FOSSIL mode a line that does not open gives no signature and ends the session with
// "Fossil driver not initialized!"; otherwise it is reported as "Device unavailable". An
// unusable line is reported as "Bad File Number" with its reason (local screen, system
// log, GTHOLD.ERR) and never written to.
void openCallerLine(DoorContext& ctx, const platform::LineRequest& request);

// Ends the run on an unusable line: "Bad File Number" with the request's reason on the
// local screen (headless unless /CONSOLE), in the system log and in GTHOLD.ERR; not one
// byte goes to the descriptor.
[[noreturn]] void refuseLine(DoorContext& ctx, const platform::LineRequest& request);

// The one plain line that a caller stranded on the door's terminal gets when the game
// plays on a serial line instead (a stdio host that forgot /STDIO), CR LF included.
std::string strandedCallerNotice(const std::string& device);

// The FOSSIL driver's signature as the layer answers it: 0x1954 when the line opened.
inline constexpr int kFossilSignature = 0x1954;

// "Fossil driver not initialized!", 5 seconds, and the session ends with "Y".
[[noreturn]] void fossilNotInitialised(DoorContext& ctx);

}  // namespace grapplon::door
