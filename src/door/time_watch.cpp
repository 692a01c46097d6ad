#include "door/time_watch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "display/status_line.h"
#include "door/caller_line.h"
#include "door/input.h"
#include "door/session_end.h"
#include "platform/clock.h"
#include "platform/colours.h"
#include "platform/hangup_signals.h"
#include "session/time_account.h"

namespace grapplon::door {

namespace {
constexpr int32_t kDefaultTimeout = 300;
// The status block is updated once in every half minute of the clock.
constexpr int32_t kStatusSeconds = 30;
constexpr int32_t kSecondsPerDay = 86400;

// The two windows of a caller's silence, in seconds, in which the port is refreshed.
constexpr std::array<std::pair<int32_t, int32_t>, 2> kRefreshWindows{{{50, 55}, {110, 115}}};

bool inRefreshWindow(int32_t idle) {
  return std::any_of(kRefreshWindows.begin(), kRefreshWindows.end(),
                     [idle](const auto& w) { return idle >= w.first && idle <= w.second; });
}

int32_t keyboardTimeoutOf(const DoorContext& ctx) {
  return ctx.keyboardTimeout < 60 ? kDefaultTimeout : ctx.keyboardTimeout;
}
}  // namespace

std::string keyboardTimeoutMessage(int keyboardTimeout) {
  // The whole minutes with the leading blank of a non-negative number, then the
  // hundredths of a minute as bare digits.
  const int minutes = keyboardTimeout / 60;
  const int hundredths = (keyboardTimeout % 60) * 100 / 60;
  return "Keyboard timeout after" + std::string(minutes < 0 ? "" : " ") + std::to_string(minutes) + "." +
         std::to_string(hundredths) + " minutes . . .";
}

namespace {

[[noreturn]] void idleTooLong(DoorContext& ctx, int32_t limitSeconds) {
  display::newLines(ctx, 2);
  display::displayText(ctx, keyboardTimeoutMessage(limitSeconds),
                       {.foreground = pc::kLightRed, .beep = true, .newLine = true, .centre = true});
  door::pause(ctx, 3);
  endSession(ctx, Farewell::show);
}

// Seconds of silence since a key time (0 for none yet).
int32_t idleSince(const DoorContext& ctx, int32_t lastKeyTime) {
  return lastKeyTime < 1 ? 0 : platform::secondsBetween(lastKeyTime, secondsOfDay(ctx.clock));
}

// The status block is drawn for someone to see only with the local display on and the
// console's screen seen (a terminal, a watching monitor).
bool statusBlockSeen(const DoorContext& ctx) { return ctx.session.LocalDisplay && ctx.console.screenSeen(); }

}  // namespace

bool TerminalGoneWatch::due(DoorContext& ctx) { return ctx.session.LocalMode && ctx.console.terminalGone(); }
void TerminalGoneWatch::run(DoorContext& ctx) { carrierLost(ctx); }
double TerminalGoneWatch::wakeAt(const DoorContext& ctx) const {
  // A local session's only line is the console's terminal: once that has gone, nobody
  // can answer, whatever signals did or did not arrive. With a caller on another line the
  // console simply goes on headless.
  return ctx.session.LocalMode && ctx.console.terminalGone() ? ctx.clock.steady() : kNever;
}

bool IdleLimitWatch::due(DoorContext& ctx) {
  return ctx.switches.idleLimitSeconds > 0 && !ctx.session.LocalMode &&
         ctx.clock.steady() - ctx.keyTimes.lastCallerKey > ctx.switches.idleLimitSeconds;
}
void IdleLimitWatch::run(DoorContext& ctx) { idleTooLong(ctx, ctx.switches.idleLimitSeconds); }
double IdleLimitWatch::wakeAt(const DoorContext& ctx) const {
  if (ctx.switches.idleLimitSeconds <= 0 || ctx.session.LocalMode) return kNever;
  const double quiet = ctx.clock.steady() - ctx.keyTimes.lastCallerKey;
  const auto ahead = static_cast<int32_t>(std::ceil(ctx.switches.idleLimitSeconds - quiet)) + 1;
  return wholeSecondAhead(ctx.clock, std::max<int32_t>(ahead, 1));
}

bool KeyboardTimeoutWatch::due(DoorContext& ctx) { return idleSince(ctx, lastKeyTime_) > keyboardTimeoutOf(ctx); }
void KeyboardTimeoutWatch::run(DoorContext& ctx) { idleTooLong(ctx, keyboardTimeoutOf(ctx)); }
double KeyboardTimeoutWatch::wakeAt(const DoorContext& ctx) const {
  // The time-out falls when the silence passes it.
  const int32_t ahead = keyboardTimeoutOf(ctx) + 1 - idleSince(ctx, lastKeyTime_);
  return wholeSecondAhead(ctx.clock, std::max<int32_t>(ahead, 1));
}

bool TimeLimitWatch::due(DoorContext& ctx) { return ctx.session.MinutesLeftNow < 2; }
void TimeLimitWatch::run(DoorContext& ctx) {
  display::newLines(ctx, 1);
  display::displayText(ctx, "Sorry, but your time has expired!",
                       {.foreground = pc::kLightRed, .beep = true, .newLine = true, .centre = true});
  endSession(ctx, Farewell::show);
}
double TimeLimitWatch::wakeAt(const DoorContext& ctx) const {
  // It moves only with the status update (its own watch) and the sysop keys.
  return ctx.session.MinutesLeftNow < 2 ? ctx.clock.steady() : kNever;
}

bool PortRefreshWatch::due(DoorContext& ctx) {
  return !ctx.session.LocalMode && inRefreshWindow(idleSince(ctx, lastKeyTime_));
}
void PortRefreshWatch::run(DoorContext& ctx) { refreshPort(ctx); }
double PortRefreshWatch::wakeAt(const DoorContext& ctx) const {
  // On a line the refresh does not close, it only waits two seconds with the line open:
  // nothing there is due, so a silence is not woken for it.
  if (ctx.session.LocalMode || !ctx.lineReopenable) return kNever;
  const int32_t idle = idleSince(ctx, lastKeyTime_);
  for (const auto& [from, to] : kRefreshWindows) {
    if (idle < from) return wholeSecondAhead(ctx.clock, from - idle);
    if (idle <= to) return wholeSecondAhead(ctx.clock, 1);
  }
  return kNever;
}

bool CarrierWatch::due(DoorContext& ctx) {
  // A signal from here on wakes the next wait; one before is in the flag.
  platform::drainHangupWake();
  // A local session has no carrier to lose, but SIGHUP or SIGTERM still ends it as a
  // hang-up would (an online line reports them as a lost carrier itself).
  return ctx.session.LocalMode ? platform::hangupSignalled() : ctx.transport->carrierLost();
}
void CarrierWatch::run(DoorContext& ctx) { carrierLost(ctx); }

bool StatusUpdateWatch::due(DoorContext& ctx) {
  const int32_t t = secondsOfDay(ctx.clock);
  return t % kStatusSeconds == 0 && updatedAt_ != t;
}
void StatusUpdateWatch::run(DoorContext& ctx) {
  display::keepTimeAccount(ctx);
  display::drawStatusLine(ctx);
  updatedAt_ = secondsOfDay(ctx.clock);
}
double StatusUpdateWatch::wakeAt(const DoorContext& ctx) const {
  const int32_t now = secondsOfDay(ctx.clock);
  const int32_t next = kStatusSeconds - now % kStatusSeconds;
  if (statusBlockSeen(ctx)) return wholeSecondAhead(ctx.clock, next);
  // Unseen: only the half minute whose update finds less than two minutes left, when one
  // comes within a day.
  for (int32_t ahead = next; ahead <= kSecondsPerDay; ahead += kStatusSeconds) {
    const int minute = (now + ahead) % kSecondsPerDay / 60;
    if (session::timeAccountAt(ctx.session, minute).minutesLeftNow < 2) return wholeSecondAhead(ctx.clock, ahead);
  }
  return kNever;
}
void StatusUpdateWatch::slept(DoorContext& ctx, int32_t before) {
  // The last half minute slept through, as it was due then (the account at its minute),
  // so that the time limit, the drop file and a monitor that connects find the session
  // as if the door had woken for each. A half minute in this very second is the next
  // pass's own.
  const int32_t now = secondsOfDay(ctx.clock);
  const int32_t previous = (now + kSecondsPerDay - 1) % kSecondsPerDay;
  const int32_t last = previous - previous % kStatusSeconds;
  if (platform::secondsBetween(last, now) >= platform::secondsBetween(before, now)) return;
  session::keepTimeAccount(ctx.session, last / 60);
  display::drawStatusLine(ctx);
  updatedAt_ = last;
}

void TimeCheck::run(DoorContext& ctx) {
  if (terminalGone.due(ctx)) terminalGone.run(ctx);
  if (lastKeyTime_ < 1) lastKeyTime_ = secondsOfDay(ctx.clock);
  ctx.keyboardTimeout = static_cast<int16_t>(keyboardTimeoutOf(ctx));
  // The sysop's idle limit first: a caller who has pressed nothing for that long is let
  // go with its minutes, however many questions gave up waiting for him meanwhile.
  for (Watch* w : {static_cast<Watch*>(&idle), static_cast<Watch*>(&keyboard), static_cast<Watch*>(&timeLimit)})
    if (w->due(ctx)) w->run(ctx);
  ctx.console.locate(ctx.display.cursorRow, ctx.display.cursorCol);
  if (refresh.due(ctx)) refresh.run(ctx);
}

void checkTime(DoorContext& ctx, int32_t& lastKeyTime) { TimeCheck(lastKeyTime).run(ctx); }

bool sessionIsOver(DoorContext& ctx) {
  if (platform::hangupSignalled()) return true;
  display::keepTimeAccount(ctx);
  if (ctx.session.MinutesLeftNow < 2) return true;
  if (IdleLimitWatch().due(ctx)) return true;
  return ctx.keyTimes.lastKeyTime >= 1 && KeyboardTimeoutWatch(ctx.keyTimes.lastKeyTime).due(ctx);
}

void refreshPort(DoorContext& ctx) {
  ctx.carrierWatchArmed = false;
  // Only a serial device is closed and opened again; a line handed over as a descriptor
  // could not be opened again, and standard input/output would fall back to its
  // terminal's echo while closed. Those wait out the same two seconds open.
  const bool reopen = ctx.lineReopenable;
  if (reopen) ctx.transport->close();
  door::pause(ctx, 2);
  const bool opened = reopen ? ctx.transport->open() : ctx.transport->isOpen();
  // What the line dropped or the terminal did while it was closed is not known.
  if (reopen) display::forgetCallerScreen(ctx);
  if (ctx.switches.fossilMode && !opened) fossilNotInitialised(ctx);
  // A line that would not open again is as gone as a lost carrier.
  if (!opened || ctx.transport->carrierLost()) carrierLost(ctx);
  ctx.carrierWatchArmed = true;
}

void carrierLost(DoorContext& ctx) {
  // The line is dead: what follows must not come back here when it touches the line.
  ctx.carrierWatchArmed = false;
  if (ctx.session.LocalDisplay) {
    display::clearScreen(ctx, pc::kBlack);
    ctx.console.locate(10, 20);
    ctx.console.setColour(pc::kLightRed, pc::kBlack);
    ctx.console.write("Carrier lost ...");
    ctx.console.setColour(pc::kLightCyan, pc::kBlack);
    ctx.console.write(" Loading ");
    ctx.console.write(ctx.configuration.BbsName);
    ctx.console.newLine();
  }
  endSession(ctx, Farewell::skip);
}

}  // namespace grapplon::door
