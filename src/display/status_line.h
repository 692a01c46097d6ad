// The sysop's status block in rows 24-25 of the local screen (the caller never sees it),
// the help block that HOME swaps in, and the time keeping of each status update.
#pragma once

#include "display/display_context.h"

namespace grapplon::display {

// The status update's time keeping: MinutesInDoor, MinutesUsed and MinutesLeftNow at the
// clock's minute. Every status update does it just before drawStatusLine, and the time
// limit rests on what it left (so it is only as fresh as the last update).
void keepTimeAccount(DisplayContext& ctx);
// Draws the status block from the session as it stands, when LocalDisplay is set;
// changes nothing but the screen and helpLineShown.
void drawStatusLine(DisplayContext& ctx);
void toggleHelpLine(DisplayContext& ctx);

}  // namespace grapplon::display
