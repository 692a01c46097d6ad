#include "door/time_watch.h"

#include "door/session_end.h"
#include "platform/clock.h"

// First cut of the watches: keyboard time-out and time limit only. The port refresh,
// the carrier handling and the messages come with the session work.
namespace grapplon::door {

void checkTime(DoorContext& ctx, int32_t& lastKeyTime) {
  int32_t now = platform::wholeSecondsOfDay(ctx.clock.now());
  if (lastKeyTime < 1) lastKeyTime = now;
  if (ctx.door.keyboardTimeout < 60) ctx.door.keyboardTimeout = 300;
  int32_t idle = platform::secondsBetween(lastKeyTime, now);
  if (idle > ctx.door.keyboardTimeout) endSession(ctx, "Y");
  if (ctx.session.MinutesLeftNow < 2) endSession(ctx, "Y");
}

void refreshPort(DoorContext&) {}

void carrierLost(DoorContext& ctx) { endSession(ctx, "N"); }

}  // namespace grapplon::door
