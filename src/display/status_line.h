// The sysop's status block in rows 24-25 of the local screen (the caller never sees it),
// the help block that HOME swaps in, and the time accounting they keep.
#pragma once

#include "display/display_context.h"

namespace grapplon::display {

// Recomputes MinutesInDoor, MinutesUsed and MinutesLeftNow; draws the block when
// LocalDisplay is set.
void drawStatusLine(DisplayContext& ctx);
void toggleHelpLine(DisplayContext& ctx);

}  // namespace grapplon::display
