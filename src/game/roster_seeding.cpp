#include "game/roster_seeding.h"

#include "display/screen_helpers.h"
#include "roster/seed.h"

namespace grapplon::game {

bool seedRoster(door::DoorContext& ctx) {
  if (roster::rosterExists(ctx.gameDir)) return false;
  display::clearScreen(ctx, 0);
  ctx.console.setColour(3, 0);
  ctx.console.write("Initializing Artificial Intelligent Wrestlers...");
  ctx.console.newLine();
  return roster::writeSeededRoster(ctx.gameDir);
}

}  // namespace grapplon::game
