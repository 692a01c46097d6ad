// The watches that give the line back to the BBS: keyboard time-out, the sysop's idle
// limit, the time limit, the port refresh during silences, the status update of each
// half minute, and the carrier (what the door does when it is lost). Each is a Watch
// (door/waiting.h); the time check is the first of them, in their order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/door_context.h"
#include "door/waiting.h"

namespace grapplon::door {

// A local session's terminal has gone (a closed window, a dropped SSH connection): the
// session ends as a hang-up does.
class TerminalGoneWatch final : public Watch {
 public:
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext& ctx) const override;
};

// The sysop's idle limit (/IDLE): the caller's last byte of any kind is that long ago.
class IdleLimitWatch final : public Watch {
 public:
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext& ctx) const override;
};

// The keyboard time-out, counted from `lastKeyTime` (seconds of the day).
class KeyboardTimeoutWatch final : public Watch {
 public:
  explicit KeyboardTimeoutWatch(int32_t& lastKeyTime) : lastKeyTime_(lastKeyTime) {}
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext& ctx) const override;

 private:
  int32_t& lastKeyTime_;
};

// The time limit: the last status update found less than two minutes left.
class TimeLimitWatch final : public Watch {
 public:
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext& ctx) const override;
};

// The port refresh at 50-55 and 110-115 seconds of silence since `lastKeyTime`. Only a
// line the refresh closes and opens again is woken for; any other waits its two seconds
// open, when a pass comes in the window anyway.
class PortRefreshWatch final : public Watch {
 public:
  explicit PortRefreshWatch(int32_t& lastKeyTime) : lastKeyTime_(lastKeyTime) {}
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext& ctx) const override;

 private:
  int32_t& lastKeyTime_;
};

// The carrier lost (or, in a local session, SIGHUP or SIGTERM): the session ends. No
// moment of its own: the line's handle and the hang-up's wake-up end a wait for it.
class CarrierWatch final : public Watch {
 public:
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext&) const override { return kNever; }
};

// The status update at every half minute of the clock, once each (a question keeps its
// own). Where nobody sees the status block, its half minutes are not woken for, except
// the one that ends the session; the account of those slept through is made up after
// the wait, as the last one's update left it.
class StatusUpdateWatch final : public Watch {
 public:
  bool due(DoorContext& ctx) override;
  void run(DoorContext& ctx) override;
  double wakeAt(const DoorContext& ctx) const override;
  void slept(DoorContext& ctx, int32_t before) override;

 private:
  // The half minute (second of the day) whose update has been made; -1 for none yet.
  int32_t updatedAt_ = -1;
};

// The time check over a key time, its watches in their order: a local terminal gone,
// the idle limit, the keyboard time-out, the time limit, then (after the local cursor is
// put back) the port refresh.
class TimeCheck {
 public:
  explicit TimeCheck(int32_t& lastKeyTime) : keyboard(lastKeyTime), refresh(lastKeyTime), lastKeyTime_(lastKeyTime) {}
  // Runs what is due; it may end the session.
  void run(DoorContext& ctx);
  std::array<Watch*, 5> watches() { return {&terminalGone, &idle, &keyboard, &timeLimit, &refresh}; }

  TerminalGoneWatch terminalGone;
  IdleLimitWatch idle;
  KeyboardTimeoutWatch keyboard;
  TimeLimitWatch timeLimit;
  PortRefreshWatch refresh;

 private:
  int32_t& lastKeyTime_;
};

// The time check with the last key time (a key time below 1 is taken as now).
void checkTime(DoorContext& ctx, int32_t& lastKeyTime);
// "Keyboard timeout after 5.0 minutes . . ." for a time-out of 300 seconds.
std::string keyboardTimeoutMessage(int keyboardTimeout);
void refreshPort(DoorContext& ctx);
// True once the session has nothing more to wait for: its time is up, the caller has
// been idle past the keyboard time-out, or a hang-up was signalled. Output the line holds
// back is dropped from then on, so that the watches can end the session on time.
bool sessionIsOver(DoorContext& ctx);
[[noreturn]] void carrierLost(DoorContext& ctx);

}  // namespace grapplon::door
