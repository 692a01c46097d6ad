// Turning a bare program start into a door session: the command line, the configuration
// file, the drop file, the status block, the caller's line; then the ANSI check.
#pragma once

#include "door/door_context.h"

namespace grapplon::door {

// Splits the command-line tail into ctx.door (words, switches, configFile, irqNumber).
void parseCommandLine(DoorContext& ctx, std::string_view tail);
void doorStartUp(DoorContext& ctx);
void detectAnsi(DoorContext& ctx);

}  // namespace grapplon::door
