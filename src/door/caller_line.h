// Which line the caller is on, and taking it over: standard input/output, a socket or
// serial descriptor handed over on DOOR32.SYS, or a serial device by port number; the
// FOSSIL-mode signature test; the carrier watch armed once the line is open.
#pragma once

#include "door/door_context.h"
#include "platform/open_line.h"

namespace grapplon::door {

// The line the switches and the drop file name:
// - /STDIO, or DOOR32.SYS comm type 0: standard input/output (with /TELNET the door is
//   itself the telnet server);
// - DOOR32.SYS comm type 2 with an open descriptor: that socket, telnet filtered unless
//   /NOTELNET; comm type 1 with an open descriptor: that serial line; either with a
//   handle of -1 or one that is not open: standard input/output;
// - otherwise port N > 0: the serial device of COM<N> or /dev/ttyS<N-1>; port 0: none.
platform::LineRequest chooseCallerLine(const DoorContext& ctx);

// Makes and opens the line of `request` and arms the carrier watch. With the standard
// input/output as the line, the local console becomes headless (that terminal belongs
// to the caller). In FOSSIL mode a line that does not open gives no signature and ends
// the session with "Fossil driver not initialized!"; otherwise it is reported as
// "Device unavailable".
void openCallerLine(DoorContext& ctx, const platform::LineRequest& request);

// The FOSSIL driver's signature as the layer answers it: 0x1954 when the line opened.
inline constexpr int kFossilSignature = 0x1954;

// "Fossil driver not initialized!", 5 seconds, and the session ends with "Y".
[[noreturn]] void fossilNotInitialised(DoorContext& ctx);

}  // namespace grapplon::door
