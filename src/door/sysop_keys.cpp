#include "door/sysop_keys.h"

#include <cstdio>
#include <string>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "display/status_line.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/session_end.h"
#include "platform/colours.h"
#include "platform/command_shell.h"
#include "platform/keys.h"
#include "platform/text_screen.h"
#include "session/caller_session.h"

namespace grapplon::door {

namespace {

std::string clockHoursMinutes(const platform::Clock& clock) {
  const auto t = clock.now();
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
  return buf;
}

// The minute of the day a chat's length is counted on: never moved by a wall-clock step.
int minuteOfDay(const platform::Clock& clock) { return static_cast<int>(clock.countingTimeOfDay()) / 60; }

// The screen and the cursor, so that a shell or chat can put them back. The pending
// answer needs no keeping: it belongs to the readAnswer call that handed the key over.
struct Remembered {
  display::SavedScreen screen;
  int16_t cursorRow, cursorCol;
};

Remembered remember(DoorContext& ctx) {
  return Remembered{display::saveScreen(ctx), ctx.display.cursorRow, ctx.display.cursorCol};
}

void restore(DoorContext& ctx, const Remembered& r) {
  redrawScreen(ctx, r.screen);
  ctx.display.cursorRow = r.cursorRow;
  ctx.display.cursorCol = r.cursorCol;
  display::displayText(
      ctx, "",
      {.foreground = pc::kBrightWhite, .row = ctx.display.cursorRow, .column = ctx.display.cursorCol});
}

void showHelpWith(DoorContext& ctx) {
  ctx.display.helpLineShown = false;
  display::toggleHelpLine(ctx);
}

// A PCBoard toggle on the status line: " " when it was `letter`, otherwise `letter`.
void toggleSysopNext(DoorContext& ctx, const char* letter) {
  auto& s = ctx.session;
  if (s.DropFileKind == session::kPcboardSys || s.DropFileKind == session::kUsersSys)
    s.SysopNext = s.SysopNext == letter ? " " : letter;
  if (s.LocalDisplay) {
    display::keepTimeAccount(ctx);
    display::keepTimeAccount(ctx);
    display::drawStatusLine(ctx);
  }
}

void toggleLocalDisplay(DoorContext& ctx) {
  auto& s = ctx.session;
  auto& con = ctx.console;
  if (s.LocalDisplay) {
    s.LocalDisplay = false;
    con.setWindow(1, platform::kScreenRows);
    con.setColour(pc::kWhite, pc::kBlack);
    con.locate(1, 1);
    con.showCursor(false);
    con.clear();
  } else {
    s.LocalDisplay = true;
    con.setWindow(1, platform::kScreenRows);
    con.screen().fillRows(24, 25, platform::textAttribute(pc::kBlack, pc::kWhite));
    con.setColour(pc::kWhite, pc::kBlack);
    con.setWindow(1, 23);
    con.locate(1, 1);
    con.showCursor(true);
    display::keepTimeAccount(ctx);
    display::drawStatusLine(ctx);
  }
}

}  // namespace

SysopKeyResult sysopKey(DoorContext& ctx, uint16_t code) {
  using platform::Key;
  auto& s = ctx.session;
  switch (platform::keyOfCode(code)) {
    case Key::up:
      s.TimeAdjust = static_cast<int16_t>(s.TimeAdjust - 5);
      display::keepTimeAccount(ctx);
      display::drawStatusLine(ctx);
      break;
    case Key::down:
      s.TimeAdjust = static_cast<int16_t>(s.TimeAdjust + 5);
      display::keepTimeAccount(ctx);
      display::drawStatusLine(ctx);
      break;
    case Key::left:
      s.SecurityLevel -= 1;
      display::keepTimeAccount(ctx);
      display::drawStatusLine(ctx);
      break;
    case Key::right:
      s.SecurityLevel += 1;
      display::keepTimeAccount(ctx);
      display::drawStatusLine(ctx);
      break;
    case Key::home:
      display::toggleHelpLine(ctx);
      break;
    case Key::f3:
      s.PrinterOn = !s.PrinterOn;
      showHelpWith(ctx);
      break;
    case Key::f4:
      s.PageBell = !s.PageBell;
      showHelpWith(ctx);
      break;
    case Key::f5:
      // The shell is a power over the whole machine: only when the sysop asked for it.
      if (ctx.switches.shellAllowed) sysopShell(ctx);
      break;
    case Key::f7:
      s.CallerAlarm = !s.CallerAlarm;
      showHelpWith(ctx);
      break;
    case Key::f8:
      endSession(ctx, Farewell::show);
    case Key::f9:
      toggleLocalDisplay(ctx);
      break;
    case Key::f10:
      if (!ctx.chat.running()) sysopChat(ctx);
      break;
    case Key::altX:
      toggleSysopNext(ctx, "X");
      break;
    case Key::altN:
      toggleSysopNext(ctx, "N");
      break;
    case Key::escape:
      if (ctx.chat.running()) return SysopKeyResult::endsAnswer;
      break;
    default:
      break;
  }
  return SysopKeyResult::handled;
}

void sysopShell(DoorContext& ctx) {
  // The shell needs the sysop's own terminal; a headless console has none.
  if (!ctx.console.frontEnd().interactive()) return;
  const Remembered before = remember(ctx);
  display::newLines(ctx, 1);
  display::displayText(ctx, "Sysop has exited to DOS ...", {.foreground = pc::kLightRed, .newLine = true});
  display::newLines(ctx, 1);

  ctx.console.setWindow(1, platform::kScreenRows);
  ctx.console.clear();
  display::flushToCaller(ctx);
  ctx.console.present();
  const std::string shell = platform::sysopShell(ctx.env);
  ctx.console.frontEnd().suspend();
  platform::runCommandShell(shell);
  ctx.console.frontEnd().resume();
  ctx.console.clear();

  // The shell's time is charged to the caller, but it is not the caller's silence.
  ctx.keyTimes.lastKeyTime = secondsOfDay(ctx.clock);
  display::clearScreen(ctx, pc::kBlack);
  display::newLines(ctx, 2);
  display::displayText(ctx, "I'm back. Thanks for waiting!",
                       {.foreground = pc::kLightCyan, .newLine = true, .centre = true});
  pressEnter(ctx);
  restore(ctx, before);
}

void sysopChat(DoorContext& ctx) {
  auto& s = ctx.session;
  const bool displayWas = s.LocalDisplay;
  s.LocalDisplay = true;  // the sysop must see the chat
  const Remembered before = remember(ctx);
  display::clearScreen(ctx, pc::kBlack);
  display::displayText(ctx, "Sysop CHAT active at " + clockHoursMinutes(ctx.clock),
                       {.foreground = pc::kBrightWhite, .newLine = true});
  const int startMinute = minuteOfDay(ctx.clock);
  ctx.chat.running_ = true;
  ctx.display.cursorRow = 3;
  ctx.display.cursorCol = 1;
  ctx.console.locate(3, 1);
  // Each line of the chat is one answer, ended by its line break; the sysop's ESC ends
  // the chat.
  for (;;) {
    const Answer line = readAnswer(
        ctx, {.echoForeground = pc::kLightGreen, .autoFinish = true, .promptForeground = pc::kLightCyan});
    ctx.console.locate(ctx.display.cursorRow, ctx.display.cursorCol);
    if (line.end == AnswerEnd::sysopEscape) break;
  }

  display::newLines(ctx, 2);
  display::displayText(ctx, "Sysop CHAT ended at " + clockHoursMinutes(ctx.clock),
                       {.foreground = pc::kBrightWhite, .newLine = true});
  // The chat's minutes are given back, also for a chat that runs past midnight.
  int minutes = minuteOfDay(ctx.clock) - startMinute;
  if (minutes < 0) minutes += 24 * 60;
  s.TimeAdjust = static_cast<int16_t>(s.TimeAdjust - minutes);
  display::keepTimeAccount(ctx);
  display::drawStatusLine(ctx);

  ctx.chat.running_ = false;
  s.LocalDisplay = displayWas;
  if (!s.LocalDisplay) {
    ctx.console.setColour(pc::kWhite, pc::kBlack);
    ctx.console.setWindow(1, platform::kScreenRows);
    ctx.console.clear();
  }
  pressEnter(ctx);
  restore(ctx, before);
}

void redrawScreen(DoorContext& ctx, const display::SavedScreen& saved) {
  display::clearScreen(ctx, pc::kBlack);
  struct Colours {
    int foreground, background;
    bool blink;
    bool operator==(const Colours&) const = default;
  };
  auto coloursOf = [&](size_t cell) {
    const auto attr = static_cast<uint8_t>(saved[cell] >> 8);
    return Colours{platform::attributeForeground(attr), platform::attributeBackground(attr),
                   platform::attributeBlink(attr)};
  };
  auto show = [&](const std::string& text, const Colours& c, bool newLine) {
    display::displayText(
        ctx, text,
        {.foreground = c.foreground, .background = c.background, .blink = c.blink, .newLine = newLine});
  };
  Colours current = coloursOf(0);
  std::string run;
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      const size_t cell = static_cast<size_t>((row - 1) * platform::kScreenCols + (col - 1));
      const char ch = static_cast<char>(saved[cell] & 0xFF);
      const Colours c = coloursOf(cell);
      if (c == current) {
        run.push_back(ch);
      } else {
        show(run, current, false);
        show(std::string(1, ch), c, false);
        run.clear();
        current = c;
      }
    }
    show(run, current, row < 23);
    run.clear();
  }
  // After a chat or a shell the door cannot be sure of the caller's terminal: the lean
  // line, settled on the redrawn screen, sends what follows whole.
  display::forgetCallerScreen(ctx);
}

}  // namespace grapplon::door
