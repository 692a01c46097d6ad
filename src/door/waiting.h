// The door's waits as one loop, as a timer loop runs its timers: what can fall due while
// the door waits (the time limit, the keyboard time-out, the idle limit, the status
// block's half minute, the port refresh, a hang-up, a question's or the terminal check's
// own time) is a watch, one object that knows when it next has something to do and what
// it does then. A wait sleeps until the earliest of them or until input, through the
// clock's one blocking call; adding a watch is one object in the list a wait is given.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "door/door_context.h"
#include "platform/wait.h"

namespace grapplon::door {

// A watch that has no moment of its own coming: something else must change first.
inline constexpr double kNever = std::numeric_limits<double>::infinity();

class Watch {
 public:
  virtual ~Watch() = default;
  // True when the watch has something to do at this pass.
  virtual bool due(DoorContext& ctx) = 0;
  // What it does then; it may end the session.
  virtual void run(DoorContext& ctx) = 0;
  // The moment (steady count) a wait must wake for it; at or before now: a wait does
  // not begin. kNever when only input or a hang-up can make it due.
  virtual double wakeAt(const DoorContext& ctx) const = 0;
  // Told after a wait that began in second `before` of the day, so that what it slept
  // through unwoken is made up.
  virtual void slept(DoorContext& ctx, int32_t before) {
    (void)ctx;
    (void)before;
  }
};

// A moment of a wait's own (the end of a try, a rest): due once it has come; nothing to
// run.
class MomentWatch final : public Watch {
 public:
  explicit MomentWatch(double at) : at_(at) {}
  bool due(DoorContext& ctx) override;
  void run(DoorContext&) override {}
  double wakeAt(const DoorContext&) const override { return at_; }

 private:
  double at_;
};

// The moment at which the whole second `ahead` seconds after the present one begins (1:
// the next): every time-out of the session falls at the start of a whole second of the
// time of day durations are counted on.
double wholeSecondAhead(const platform::Clock& clock, int32_t ahead);

// Runs each watch that is due, in the order given.
void runDue(DoorContext& ctx, std::span<Watch* const> watches);

// The one wait: sends what the caller's line still holds, brings the local screen up to
// date, and blocks until one of `input` is signalled or the earliest wake of `watches`
// comes; a watch due already means no wait at all. Then each watch is told it slept.
void waitForNext(DoorContext& ctx, std::span<Watch* const> watches, std::span<const platform::Waitable> input);

}  // namespace grapplon::door
