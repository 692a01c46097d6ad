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

namespace grapplon::door {

namespace {
constexpr int32_t kDefaultTimeout = 300;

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

int32_t secondsUntilTimeCheckDue(const DoorContext& ctx, int32_t lastKeyTime, int32_t now) {
  const int32_t idle = lastKeyTime < 1 ? 0 : platform::secondsBetween(lastKeyTime, now);
  int32_t due = keyboardTimeoutOf(ctx) + 1 - idle;  // the time-out falls when idle passes it
  if (ctx.switches.idleLimitSeconds > 0 && !ctx.session.LocalMode) {
    const double quiet = ctx.clock.steady() - ctx.keyTimes.lastCallerKey;
    due = std::min(due, static_cast<int32_t>(std::ceil(ctx.switches.idleLimitSeconds - quiet)) + 1);
  }
  // On any other line the refresh only waits two seconds with the line open: nothing
  // there is due, so a silence is not woken for it.
  if (!ctx.session.LocalMode && ctx.lineReopenable) {
    for (const auto& [from, to] : kRefreshWindows) {
      if (idle < from) {
        due = std::min(due, from - idle);
        break;
      }
      if (idle <= to) {
        due = 1;
        break;
      }
    }
  }
  return std::max<int32_t>(due, 1);
}

std::string keyboardTimeoutMessage(int keyboardTimeout) {
  // The whole minutes with the leading blank of a non-negative number, then the
  // hundredths of a minute as bare digits.
  const int minutes = keyboardTimeout / 60;
  const int hundredths = (keyboardTimeout % 60) * 100 / 60;
  return "Keyboard timeout after" + std::string(minutes < 0 ? "" : " ") + std::to_string(minutes) + "." +
         std::to_string(hundredths) + " minutes . . .";
}

void checkTime(DoorContext& ctx, int32_t& lastKeyTime) {
  // A local session's only line is the console's terminal: once that has gone (a closed
  // terminal window, a dropped SSH connection), nobody can answer, whatever signals did
  // or did not arrive. The session ends as a hang-up does. With a caller on another line
  // the console simply goes on headless.
  if (ctx.session.LocalMode && ctx.console.terminalGone()) carrierLost(ctx);
  const int32_t now = secondsOfDay(ctx.clock);
  if (lastKeyTime < 1) lastKeyTime = now;
  // Measured across midnight: a key at 23:59:50 is 20 seconds old at 00:00:10.
  const int32_t idle = platform::secondsBetween(lastKeyTime, now);
  ctx.keyboardTimeout = static_cast<int16_t>(keyboardTimeoutOf(ctx));

  // The sysop's idle limit: a caller who has pressed nothing for that long is let go,
  // however many questions gave up waiting for him meanwhile.
  const bool idleTooLong = ctx.switches.idleLimitSeconds > 0 && !ctx.session.LocalMode &&
                           ctx.clock.steady() - ctx.keyTimes.lastCallerKey > ctx.switches.idleLimitSeconds;
  if (idle > ctx.keyboardTimeout || idleTooLong) {
    display::newLines(ctx, 2);
    display::displayText(ctx,
                         keyboardTimeoutMessage(idleTooLong ? ctx.switches.idleLimitSeconds : ctx.keyboardTimeout),
                         {.foreground = pc::kLightRed, .beep = true, .newLine = true, .centre = true});
    door::pause(ctx, 3);
    endSession(ctx, Farewell::show);
  }
  if (ctx.session.MinutesLeftNow < 2) {
    display::newLines(ctx, 1);
    display::displayText(ctx, "Sorry, but your time has expired!",
                         {.foreground = pc::kLightRed, .beep = true, .newLine = true, .centre = true});
    endSession(ctx, Farewell::show);
  }
  ctx.console.locate(ctx.display.cursorRow, ctx.display.cursorCol);
  if (!ctx.session.LocalMode && inRefreshWindow(idle)) refreshPort(ctx);
}

bool sessionIsOver(DoorContext& ctx) {
  if (platform::hangupSignalled()) return true;
  display::keepTimeAccount(ctx);
  if (ctx.session.MinutesLeftNow < 2) return true;
  const int32_t idle = platform::secondsBetween(ctx.keyTimes.lastKeyTime, secondsOfDay(ctx.clock));
  const int32_t limit = ctx.keyboardTimeout < 60 ? kDefaultTimeout : ctx.keyboardTimeout;
  if (ctx.switches.idleLimitSeconds > 0 && ctx.clock.steady() - ctx.keyTimes.lastCallerKey > ctx.switches.idleLimitSeconds)
    return true;
  return ctx.keyTimes.lastKeyTime >= 1 && idle > limit;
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
