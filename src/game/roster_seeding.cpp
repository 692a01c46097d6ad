/*
 * Gives a game directory without a roster its first one; an existing roster ends the call before
 * the screen is touched.
 */
#include "game/roster_seeding.h"

#include "display/screen_helpers.h"
#include "platform/colours.h"
#include "roster/seed.h"

namespace grapplon::game {

bool seedRoster(door::DoorContext& ctx) {
  if (roster::rosterExists(ctx.gameDir)) return false;
  display::clearScreen(ctx, pc::kBlack);
  ctx.console.setColour(pc::kCyan, pc::kBlack);
  ctx.console.write("Initializing Artificial Intelligent Wrestlers...");
  ctx.console.newLine();
  return roster::writeSeededRoster(ctx.gameDir);
}

}  // namespace grapplon::game
