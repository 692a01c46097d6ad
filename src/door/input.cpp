// The door's one waiting loop, readAnswer: it reads the caller's line and the sysop's
// keyboard into one answer, echoes to both sides, wraps long answers at column 80, and
// keeps the session alive while it waits (time check, status refresh, carrier, sysop
// keys). Each pass that reads nothing blocks until input (the line, the console, a
// monitor), a hang-up signal, or the next moment something falls due: the status
// block's half minute where someone sees it, the time limit, the keyboard time-out, a
// serial line's port refresh, the answer's time-out.
#include "door/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "display/display.h"
#include "display/status_line.h"
#include "door/sysop_keys.h"
#include "door/time_watch.h"
#include "platform/clock.h"
#include "platform/colours.h"
#include "platform/hangup_signals.h"
#include "session/time_account.h"

namespace grapplon::door {

namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;
// The line's own erase sequence: back one column, blank it, back again.
constexpr std::string_view kEraseOne = "\x08 \x08";
// An answer keeps at most this many finished lines of word wrap.
constexpr size_t kMaxWrappedLines = 20;
// And at most this many characters, with or without blanks to wrap at: as many as fill
// every line the wrap keeps and the one being typed. Nobody types that much into one
// answer; a paste that runs on past it is dropped, as at an answer's own maximum.
constexpr size_t kMaxAnswerLength = (kMaxWrappedLines + 1) * platform::kScreenCols;
// Characters turned away in a row each ring the bell up to this many (a screen line of
// typing ahead); what follows them is the rest of a paste, dropped without a bell.
constexpr int kBellsInARow = platform::kScreenCols;
// What one pass takes off the line in one go while the answer is full, before the
// watches run again.
constexpr int kMaxDroppedPerPass = 65536;
// The status block is refreshed once in every half minute of the clock.
constexpr int32_t kStatusRefreshSeconds = 30;
constexpr int32_t kSecondsPerDay = 86400;
// The shortest wait, so that a clock that stands a hair before a whole second still moves.
constexpr double kMinimumWait = 0.001;

using platform::Key;

bool isKey(Key key, char c) { return key == platform::characterKey(static_cast<unsigned char>(c)); }
// A character of code 32 or above (an extended key never is; 127 is).
bool isPrintable(Key key) { return platform::isCharacter(key) && platform::characterOf(key) >= 32; }
bool isHighCharacter(Key key) { return platform::isCharacter(key) && platform::characterOf(key) >= 128; }

// The working values of one call. Each call has its own: a chat runs further calls
// inside the sysop-key step of this one and must leave these alone.
struct AnswerInProgress {
  explicit AnswerInProgress(const AnswerRequest& r)
      : maxLength(r.maxLength),
        timeoutSeconds(std::llabs(static_cast<long long>(r.timeoutSeconds))),
        echoForeground(r.echoForeground),
        echoBackground(r.echoBackground),
        autoFinish(r.autoFinish),
        echo(r.echo),
        noNewLine(r.noNewLine) {}

  int maxLength = 0;
  int64_t timeoutSeconds = 0;  // absolute value; 0 = none
  int echoForeground = pc::kBrightWhite, echoBackground = pc::kBlack;
  bool autoFinish = false;
  bool echo = true;
  bool noNewLine = false;
  // The line being typed; finished lines of word wrap are in wrappedLines.
  std::string text;
  int startColumn = 1;
  int32_t startTime = 0;
  std::vector<std::string> wrappedLines;
  size_t wrappedTotal = 0;
  // The half minute (second of the day) whose status update this call has made, so that
  // each is made once; -1 for none yet.
  int32_t statusUpdatedAt = -1;
  // A byte taken off the line that the next pass reads first (see dropWhileFull).
  int pendingByte = -1;
  // Characters turned away since the last one taken or erased.
  int refusedInARow = 0;

  size_t length() const { return text.size() + wrappedTotal; }
};

// Echoes and cursor moves: no mark-up is read, so typed markers show as typed.
void showText(DoorContext& ctx, std::string_view text, int foreground, int background, int row = 0,
              int column = 0, bool newLine = false) {
  display::displayText(
      ctx, text,
      {.foreground = foreground, .background = background, .row = row, .column = column, .newLine = newLine});
}

void ringBell(DoorContext& ctx) { display::displayText(ctx, "", {.beep = true}); }

// The answer is full and a screen line of characters has been turned away with a bell
// each: the characters the line already holds behind them (the rest of a paste) go the
// same way at once, without a bell and without a whole input pass each, up to the first
// key that is not a character (ENTER, a backspace), which the next pass reads. So however
// much is pasted, it costs no more than reading it.
void dropWhileFull(DoorContext& ctx, AnswerInProgress& a) {
  for (int n = 0; n < kMaxDroppedPerPass; ++n) {
    const int byte = ctx.transport->read();
    if (byte < 0) return;
    if (byte < 32 || byte == 127) {  // ENTER, an erase, the start of an escape sequence
      a.pendingByte = byte;
      return;
    }
  }
}

// The cell before (row, col) in reading order: from column 1 to the last column of the
// row above.
std::pair<int, int> cellBefore(int row, int col) {
  if (col > 1) return {row, col - 1};
  if (row > 1) return {row - 1, platform::kScreenCols};
  return {row, col};
}

// Taking one more character would start a new wrapped line (the answer reaches column
// 80 with a blank in it to break at).
bool wouldWrap(const DoorContext& ctx, const AnswerInProgress& a, const std::string& ch) {
  if (!a.echo) return false;
  int col = std::clamp<int>(ctx.display.cursorCol, 1, platform::kScreenCols);
  int after = std::min(col + static_cast<int>(ch.size()), platform::kScreenCols);
  if (after < platform::kScreenCols) return false;
  return a.text.find(' ') != std::string::npos || ch.find(' ') != std::string::npos;
}

void wordWrap(DoorContext& ctx, AnswerInProgress& a) {
  size_t blank = a.text.rfind(' ');
  if (blank == std::string::npos) return;  // one long word: the line runs on at column 80
  size_t i = blank + 1;
  std::string rest = a.text.substr(i);
  a.wrappedLines.push_back(a.text.substr(0, i));
  a.wrappedTotal += i;
  ctx.display.cursorCol =
      static_cast<int16_t>(ctx.display.cursorCol - static_cast<int>(a.text.size()) + static_cast<int>(i));
  // Wipe the broken word off the full line and end it, then start the new line with it.
  showText(ctx, std::string(rest.size(), ' '), a.echoForeground, a.echoBackground, 0, 0, true);
  showText(ctx, rest, a.echoForeground, a.echoBackground);
  a.text = rest;
}

void backspace(DoorContext& ctx, AnswerInProgress& a) {
  auto& d = ctx.display;
  if (!a.text.empty()) {
    if (ctx.session.LocalDisplay) {
      auto& screen = ctx.console.screen();
      auto [row, col] = cellBefore(screen.cursorRow(), screen.cursorCol());
      screen.putAt(row, col, " ", screen.attribute());
      screen.moveCursor(row, col);
      d.cursorRow = static_cast<int16_t>(std::clamp(row, 1, 23));
      d.cursorCol = static_cast<int16_t>(col);
    } else {
      // Without the local screen to read the position from, the tracked cursor steps
      // back by itself, so that the wrap test keeps pace with the caller's cursor.
      auto [row, col] = cellBefore(d.cursorRow, d.cursorCol);
      d.cursorRow = static_cast<int16_t>(row);
      d.cursorCol = static_cast<int16_t>(col);
    }
    if (!ctx.session.LocalMode) display::sendToCaller(ctx, kEraseOne);
    a.text.pop_back();
    ctx.console.showCursor(true);
    ctx.console.locate(d.cursorRow, d.cursorCol);
  }
  if (a.text.empty() && !a.wrappedLines.empty()) {
    // Back to the end of the line above; the line still ends with its wrap blank.
    a.text = std::move(a.wrappedLines.back());
    a.wrappedLines.pop_back();
    a.wrappedTotal -= a.text.size();
    int len = static_cast<int>(a.text.size());
    d.cursorCol = static_cast<int16_t>(a.wrappedLines.empty() ? len + a.startColumn : len + 1);
    d.cursorRow = static_cast<int16_t>(d.cursorRow - 1);
    showText(ctx, "", pc::kBrightWhite, pc::kBlack, d.cursorRow, d.cursorCol);
  }
}

Answer finish(DoorContext& ctx, AnswerInProgress& a, AnswerEnd end) {
  if (!a.noNewLine) display::newLines(ctx, 1);
  std::string whole;
  for (const auto& line : a.wrappedLines) whole += line;
  return Answer{whole + a.text, end};
}

// Seconds from now to the start of the whole second `ahead` seconds after this one
// (1: the next): every time-out, the status refresh and the port refresh fall due at
// the start of a whole second of the clock.
double secondsToWholeSecond(const platform::Clock& clock, int32_t ahead) {
  const double t = clock.countingTimeOfDay();
  return std::max(static_cast<double>(ahead) - (t - std::floor(t)), kMinimumWait);
}

// The status block is drawn for someone to see only with the local display on and the
// console's screen seen (a terminal, a watching monitor).
bool statusBlockSeen(const DoorContext& ctx) { return ctx.session.LocalDisplay && ctx.console.screenSeen(); }

// Whole seconds until the first half minute whose status update finds less than two
// minutes left: there the time limit falls. `within` when none comes sooner.
int32_t secondsUntilTimeLimit(const DoorContext& ctx, int32_t now, int32_t within) {
  for (int32_t ahead = kStatusRefreshSeconds - now % kStatusRefreshSeconds; ahead < within;
       ahead += kStatusRefreshSeconds) {
    const int minute = (now + ahead) % kSecondsPerDay / 60;
    if (session::timeAccountAt(ctx.session, minute).minutesLeftNow < 2) return ahead;
  }
  return within;
}

// Whole seconds until this wait next has something to do without any input. Where
// nobody sees the status block, its half minutes are not woken for, except the one that
// ends the session; the account of those slept through is made up after the wait.
int32_t secondsUntilDue(const DoorContext& ctx, const AnswerInProgress& a) {
  const int32_t now = secondsOfDay(ctx.clock);
  int32_t due = secondsUntilTimeCheckDue(ctx, ctx.keyTimes.lastKeyTime, now);
  if (a.timeoutSeconds != 0) {
    const int64_t left = a.timeoutSeconds + 1 - platform::secondsBetween(a.startTime, now);
    due = static_cast<int32_t>(std::clamp<int64_t>(left, 1, due));
  }
  if (statusBlockSeen(ctx)) due = std::min(due, kStatusRefreshSeconds - now % kStatusRefreshSeconds);
  else due = secondsUntilTimeLimit(ctx, now, due);
  return std::max<int32_t>(due, 1);
}

// After a wait that began in second `before` of the day and slept through one or more
// half minutes: the last one's status update, as it was due then (the account at its
// minute), so that the time limit, the drop file and a monitor that connects find the
// session as if the door had woken for each. A half minute in this very second is the
// next pass's own.
void makeUpStatus(DoorContext& ctx, AnswerInProgress& a, int32_t before) {
  const int32_t now = secondsOfDay(ctx.clock);
  const int32_t previous = (now + kSecondsPerDay - 1) % kSecondsPerDay;
  const int32_t last = previous - previous % kStatusRefreshSeconds;
  if (platform::secondsBetween(last, now) >= platform::secondsBetween(before, now)) return;
  session::keepTimeAccount(ctx.session, last / 60);
  display::drawStatusLine(ctx);
  a.statusUpdatedAt = last;
}

}  // namespace

uint16_t keyCode(std::string_view key) {
  std::string padded(key);
  padded.append(2, '\0');
  auto b1 = static_cast<unsigned char>(padded[0]);
  auto b2 = static_cast<unsigned char>(padded[1]);
  return static_cast<uint16_t>(b1 + 256 * b2);
}

uint16_t keyCode(platform::Key key) { return platform::keyCodeOf(key); }

// The answer loop's own state in the context, which only this file changes.
struct AnswerLoop {
  static CallerKeyFilter& callerKeys(DoorContext& ctx) { return ctx.answerLoop.callerKeys_; }
  // A key passed through keyCode: its code is the loop's last key code.
  static uint16_t codeOf(DoorContext& ctx, Key key) {
    ctx.answerLoop.lastKeyCode_ = keyCode(key);
    return ctx.answerLoop.lastKeyCode_;
  }
};

int32_t secondsOfDay(const platform::Clock& clock) {
  return static_cast<int32_t>(std::floor(clock.countingTimeOfDay()));
}

Answer readAnswer(DoorContext& ctx, const AnswerRequest& request) {
  AnswerInProgress a(request);
  auto& keys = ctx.keyTimes;
  keys.lastKeyTime = secondsOfDay(ctx.clock);
  a.startTime = keys.lastKeyTime;
  display::displayText(ctx, request.prompt,
                       {.foreground = request.promptForeground,
                        .background = request.promptBackground,
                        .row = request.promptRow,
                        .column = request.promptColumn,
                        .markup = true});
  // The answer's first line starts where the prompt left the cursor.
  a.startColumn = ctx.display.cursorCol;

  for (;;) {
    checkTime(ctx, keys.lastKeyTime);

    const int32_t t = secondsOfDay(ctx.clock);
    if (t % kStatusRefreshSeconds == 0 && a.statusUpdatedAt != t) {
      display::keepTimeAccount(ctx);
      display::drawStatusLine(ctx);
      a.statusUpdatedAt = t;
    }

    const bool online = !ctx.session.LocalMode;
    // A signal from here on wakes the wait below; one before is in the flag.
    platform::drainHangupWake();
    if (online && ctx.transport->carrierLost()) carrierLost(ctx);
    // A local session has no carrier to lose, but SIGHUP or SIGTERM still ends it as a
    // hang-up would (an online line reports them as a lost carrier itself).
    if (!online && platform::hangupSignalled()) carrierLost(ctx);

    Key r = Key::none;
    if (online) {
      int byte = a.pendingByte >= 0 ? a.pendingByte : ctx.transport->read();
      a.pendingByte = -1;
      if (byte >= 0) {
        keys.lastCallerKey = ctx.clock.steady();
        // A caller's escape sequence is taken whole: none of it enters the answer.
        r = AnswerLoop::callerKeys(ctx).onByte(static_cast<unsigned char>(byte), ctx.clock.steady());
      }
      if (ctx.switches.fossilMode && isKey(r, '*')) r = Key::none;
      if (r != Key::none) AnswerLoop::codeOf(ctx, r);
    }
    const bool callerErases = r == Key::del || isEraseKey(r);
    const Key k = ctx.console.readKey();
    const bool sysopErases = isEraseKey(k);

    if (callerErases || sysopErases) {
      a.refusedInARow = 0;
      backspace(ctx, a);
    } else if (isKey(r, kEnter) || isKey(k, kEnter)) {
      return finish(ctx, a, AnswerEnd::enter);
    } else if (isPrintable(r) || isPrintable(k)) {
      if (!isHighCharacter(r) && !isHighCharacter(k)) {
        keys.lastKeyTime = secondsOfDay(ctx.clock);
        // The sysop's key wins a tie; a key that is not a character never goes in.
        const std::string ch(1, static_cast<char>(platform::characterOf(isPrintable(k) ? k : r)));
        bool full = (a.maxLength > 0 && !a.autoFinish && a.length() == static_cast<size_t>(a.maxLength)) ||
                    a.length() >= kMaxAnswerLength;
        bool noLineLeft = a.wrappedLines.size() >= kMaxWrappedLines && wouldWrap(ctx, a, ch);
        if (full || noLineLeft) {
          if (a.refusedInARow < kBellsInARow) ringBell(ctx);
          if (++a.refusedInARow >= kBellsInARow && online && r != Key::none) dropWhileFull(ctx, a);
        } else {
          a.refusedInARow = 0;
          if (a.echo) showText(ctx, ch, a.echoForeground, a.echoBackground);
          a.text += ch;
          if (a.echo && ctx.display.cursorCol >= platform::kScreenCols) wordWrap(ctx, a);
          if (a.maxLength > 0 && a.autoFinish && a.length() >= static_cast<size_t>(a.maxLength)) {
            return finish(ctx, a, AnswerEnd::filled);
          }
        }
      }
    }

    if (k != Key::none) {
      keys.lastKeyTime = secondsOfDay(ctx.clock);
      const int32_t keyStart = keys.lastKeyTime;
      const SysopKeyResult key = sysopKey(ctx, AnswerLoop::codeOf(ctx, k));
      // A shell or a chat runs inside the key; its time is not the caller's time to
      // answer, so the time-out counts on from where it stood.
      const int32_t spent = platform::secondsBetween(keyStart, secondsOfDay(ctx.clock));
      a.startTime = (a.startTime + spent) % kSecondsPerDay;
      if (key == SysopKeyResult::endsAnswer) return Answer{std::string(1, kEscape), AnswerEnd::sysopEscape};
    }

    if (a.timeoutSeconds != 0 &&
        platform::secondsBetween(a.startTime, secondsOfDay(ctx.clock)) > a.timeoutSeconds) {
      return Answer{"-1", AnswerEnd::timedOut};
    }

    if (r == Key::none && k == Key::none) {
      bool lineHasData = online && (a.pendingByte >= 0 || ctx.transport->waiting());
      // A local session whose terminal has just gone has nothing left to wait for: the
      // next pass's time check ends it as a hang-up.
      const bool localGone = !online && ctx.console.terminalGone();
      // A status update that has just found less than two minutes left: the next pass's
      // time check ends the session at once.
      const bool timeUp = ctx.session.MinutesLeftNow < 2;
      if (!lineHasData && !ctx.console.keyWaiting() && !localGone && !timeUp) {
        display::flushToCaller(ctx);
        ctx.console.present();
        const std::array<int, 3> fds{online ? ctx.transport->pollFd() : -1, ctx.console.inputFd(),
                                     platform::hangupWakeFd()};
        const int32_t before = secondsOfDay(ctx.clock);
        ctx.clock.waitForInput(fds, secondsToWholeSecond(ctx.clock, secondsUntilDue(ctx, a)));
        makeUpStatus(ctx, a, before);
      }
    }
  }
}

Answer askKey(DoorContext& ctx) {
  return readAnswer(ctx, {.maxLength = 1,
                          .timeoutSeconds = 180,
                          .echoForeground = pc::kYellow,
                          .echoBackground = pc::kBlue,
                          .autoFinish = true,
                          .promptForeground = pc::kBlack});
}

Answer askLine(DoorContext& ctx) {
  return readAnswer(ctx, {.timeoutSeconds = 180,
                          .echoForeground = pc::kYellow,
                          .echoBackground = pc::kBlue,
                          .autoFinish = true,
                          .promptForeground = pc::kBlack});
}

void pause(DoorContext& ctx, double seconds) {
  display::flushToCaller(ctx);
  ctx.console.present();
  // A caller who hangs up during a timed pause (the referee's count) is let go at once:
  // the next step takes the hang-up.
  const int lineFd = ctx.session.LocalMode || !ctx.carrierWatchArmed ? -1 : ctx.transport->pollFd();
  ctx.clock.delayWatching(seconds, lineFd);
}

}  // namespace grapplon::door
