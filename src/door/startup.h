// Turning a bare program start into a door session: the command line, the configuration
// file, the drop file, the status block, the caller's line; then the ANSI check.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "door/door_context.h"
#include "door/switches.h"
#include "dropfiles/drop_file.h"

namespace grapplon::door {

// Starts the session the switches (ctx.switches, from parseCommandLine) describe.
void doorStartUp(DoorContext& ctx);
void detectAnsi(DoorContext& ctx);

// What the drop-file readers and writers are given: the time, the environment and the
// sysop's names from the configuration.
dropfiles::DropFileContext dropFileContext(const DoorContext& ctx);
// A path written as DOS wrote it (backslashes, any letter case), relative to `base` when
// not absolute, as the file on disk: every part matched in any letter case. The path as
// written (backslashes turned round) when no such file exists.
std::filesystem::path resolveDosPath(const std::string& text, const std::filesystem::path& base);

}  // namespace grapplon::door
