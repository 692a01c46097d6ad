#include "door/waiting.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "door/input.h"

namespace grapplon::door {

namespace {
// The shortest wait, so that a clock that stands a hair before a whole second still moves.
constexpr double kMinimumWait = 0.001;
}  // namespace

double wholeSecondAhead(const platform::Clock& clock, int32_t ahead) {
  const double t = clock.countingTimeOfDay();
  return clock.steady() + std::max(static_cast<double>(ahead) - (t - std::floor(t)), kMinimumWait);
}

bool MomentWatch::due(DoorContext& ctx) { return ctx.clock.steady() >= at_; }

void runDue(DoorContext& ctx, std::span<Watch* const> watches) {
  for (Watch* w : watches)
    if (w->due(ctx)) w->run(ctx);
}

void waitForNext(DoorContext& ctx, std::span<Watch* const> watches, std::span<const platform::Waitable> input) {
  double wake = kNever;
  for (const Watch* w : watches) wake = std::min(wake, w->wakeAt(ctx));
  const double now = ctx.clock.steady();
  if (wake <= now) return;
  display::flushToCaller(ctx);
  ctx.console.present();
  const int32_t before = secondsOfDay(ctx.clock);
  // Nothing at all to wake for (a local session at a question without a limit, whose
  // keyboard time-out is off): a day at a time.
  constexpr double kLongestWait = 86400;
  ctx.clock.wait(input, std::max(std::min(wake - now, kLongestWait), kMinimumWait));
  for (Watch* w : watches) w->slept(ctx, before);
}

}  // namespace grapplon::door
