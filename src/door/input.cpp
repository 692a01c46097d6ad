// The door's one waiting loop, readAnswer: it reads the caller's line and the sysop's
// keyboard into one answer (the answer editor keeps it), echoes to both sides, and keeps
// the session alive while it waits: the watches of door/time_watch.h (time check,
// status update, carrier) and the answer's own time-out. Each pass that reads nothing
// blocks in the one wait until input (the line, the console, a monitor), a hang-up
// signal, or the earliest moment a watch falls due.
#include "door/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "display/display.h"
#include "door/answer_editor.h"
#include "door/sysop_keys.h"
#include "door/time_watch.h"
#include "door/waiting.h"
#include "platform/clock.h"
#include "platform/colours.h"
#include "platform/hangup_signals.h"

namespace grapplon::door {

namespace {

using platform::Key;

constexpr char kEnter = 13;
constexpr char kEscape = 27;
// The line's own erase sequence: back one column, blank it, back again.
constexpr std::string_view kEraseOne = "\x08 \x08";
// What one pass takes off the line in one go while the answer is full, before the
// watches run again.
constexpr int kMaxDroppedPerPass = 65536;
constexpr int32_t kSecondsPerDay = 86400;

bool isKey(Key key, char c) { return key == platform::characterKey(static_cast<unsigned char>(c)); }
// A character of code 32 or above (an extended key never is; 127 is).
bool isPrintable(Key key) { return platform::isCharacter(key) && platform::characterOf(key) >= 32; }
bool isHighCharacter(Key key) { return platform::isCharacter(key) && platform::characterOf(key) >= 128; }

// Echoes and cursor moves: no mark-up is read, so typed markers show as typed.
void showText(DoorContext& ctx, std::string_view text, int foreground, int background, int row = 0,
              int column = 0, bool newLine = false) {
  display::displayText(
      ctx, text,
      {.foreground = foreground, .background = background, .row = row, .column = column, .newLine = newLine});
}

void ringBell(DoorContext& ctx) { display::displayText(ctx, "", {.beep = true}); }

// The cell before (row, col) in reading order: from column 1 to the last column of the
// row above.
std::pair<int, int> cellBefore(int row, int col) {
  if (col > 1) return {row, col - 1};
  if (row > 1) return {row - 1, platform::kScreenCols};
  return {row, col};
}

// The answer's own time limit (its absolute value; 0: none), counted from its start,
// which a shell or a chat inside the answer moves on by the time they took.
class AnswerTimeout final : public Watch {
 public:
  AnswerTimeout(int64_t seconds, int32_t start) : seconds_(seconds), start_(start) {}
  bool due(DoorContext& ctx) override {
    return seconds_ != 0 && platform::secondsBetween(start_, secondsOfDay(ctx.clock)) > seconds_;
  }
  void run(DoorContext&) override {}  // the answer ends with "-1": the loop's own step
  double wakeAt(const DoorContext& ctx) const override {
    if (seconds_ == 0) return kNever;
    const int64_t left = seconds_ + 1 - platform::secondsBetween(start_, secondsOfDay(ctx.clock));
    return wholeSecondAhead(ctx.clock, static_cast<int32_t>(std::clamp<int64_t>(left, 1, kSecondsPerDay)));
  }
  void moveOn(int32_t seconds) { start_ = (start_ + seconds) % kSecondsPerDay; }

 private:
  int64_t seconds_;
  int32_t start_;
};

}  // namespace

// One call of readAnswer: its request, the answer being typed, its watches. Each call has
// its own: a chat runs further calls inside the sysop-key step of this one.
class AnswerLoop {
 public:
  AnswerLoop(DoorContext& ctx, const AnswerRequest& request, int startColumn)
      : ctx_(ctx),
        request_(request),
        editor_({.maxLength = request.maxLength,
                 .autoFinish = request.autoFinish,
                 .echo = request.echo,
                 .startColumn = startColumn}),
        startColumn_(startColumn),
        timeCheck_(ctx.keyTimes.lastKeyTime),
        timeout_(std::llabs(static_cast<long long>(request.timeoutSeconds)), ctx.keyTimes.lastKeyTime) {}

  Answer run();

  // The context's state of the answer loop, which only this file changes.
  static CallerKeyFilter& callerKeys(DoorContext& ctx) { return ctx.answerLoop.callerKeys_; }
  // A key passed through keyCode: its code is the loop's last key code.
  static uint16_t codeOf(DoorContext& ctx, Key key) {
    ctx.answerLoop.lastKeyCode_ = keyCode(key);
    return ctx.answerLoop.lastKeyCode_;
  }

 private:
  Key readCallerKey();
  void type(Key callerKey, Key localKey);
  void erase();
  void dropWhileFull();
  Answer finish(AnswerEnd end);
  void waitForInput();

  DoorContext& ctx_;
  const AnswerRequest& request_;
  AnswerEditor editor_;
  int startColumn_;
  TimeCheck timeCheck_;
  StatusUpdateWatch status_;
  CarrierWatch carrier_;
  AnswerTimeout timeout_;
  // A byte taken off the line that the next pass reads first (see dropWhileFull).
  int pendingByte_ = -1;
};

// The caller's next key: a byte off the line through the key filter (Key::none while a
// sequence is read, or when nothing came).
Key AnswerLoop::readCallerKey() {
  const int byte = pendingByte_ >= 0 ? pendingByte_ : ctx_.transport->read();
  pendingByte_ = -1;
  if (byte < 0) return Key::none;
  ctx_.keyTimes.lastCallerKey = ctx_.clock.steady();
  // A caller's escape sequence is taken whole: none of it enters the answer.
  Key key = callerKeys(ctx_).onByte(static_cast<unsigned char>(byte), ctx_.clock.steady());
  if (ctx_.switches.fossilMode && isKey(key, '*')) key = Key::none;
  if (key != Key::none) codeOf(ctx_, key);
  return key;
}

void AnswerLoop::erase() {
  auto& d = ctx_.display;
  const AnswerEditor::Erase e = editor_.erase();
  if (e.character) {
    if (ctx_.session.LocalDisplay) {
      auto& screen = ctx_.console.screen();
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
    if (!ctx_.session.LocalMode) display::sendToCaller(ctx_, kEraseOne);
    ctx_.console.showCursor(true);
    ctx_.console.locate(d.cursorRow, d.cursorCol);
  }
  if (e.columnAbove) {
    // Back to the end of the line above, on both sides.
    d.cursorCol = static_cast<int16_t>(*e.columnAbove);
    d.cursorRow = static_cast<int16_t>(d.cursorRow - 1);
    showText(ctx_, "", pc::kBrightWhite, pc::kBlack, d.cursorRow, d.cursorCol);
  }
}

// The answer is full and a screen line of characters has been turned away with a bell
// each: the characters the line already holds behind them (the rest of a paste) go the
// same way at once, without a bell and without a whole input pass each, up to the first
// key that is not a character (ENTER, a backspace), which the next pass reads. So however
// much is pasted, it costs no more than reading it.
void AnswerLoop::dropWhileFull() {
  for (int n = 0; n < kMaxDroppedPerPass; ++n) {
    const int byte = ctx_.transport->read();
    if (byte < 0) return;
    if (byte < 32 || byte == 127) {  // ENTER, an erase, the start of an escape sequence
      pendingByte_ = byte;
      return;
    }
  }
}

// A printable character from either side: the sysop's key wins a tie.
void AnswerLoop::type(Key callerKey, Key localKey) {
  ctx_.keyTimes.lastKeyTime = secondsOfDay(ctx_.clock);
  const char ch = static_cast<char>(platform::characterOf(isPrintable(localKey) ? localKey : callerKey));
  switch (editor_.type(ch, ctx_.display.cursorCol)) {
    case AnswerEditor::Typed::refused:
      ringBell(ctx_);
      break;
    case AnswerEditor::Typed::dropped:
      break;
    case AnswerEditor::Typed::taken:
      if (request_.echo) showText(ctx_, std::string(1, ch), request_.echoForeground, request_.echoBackground);
      if (auto wrap = editor_.wrap(ctx_.display.cursorCol)) {
        // Wipe the broken word off the full line and end it, then start the new line with it.
        ctx_.display.cursorCol = static_cast<int16_t>(wrap->column);
        showText(ctx_, std::string(wrap->wipe, ' '), request_.echoForeground, request_.echoBackground, 0, 0, true);
        showText(ctx_, wrap->word, request_.echoForeground, request_.echoBackground);
      }
      return;
  }
  if (editor_.droppingPaste() && !ctx_.session.LocalMode && callerKey != Key::none) dropWhileFull();
}

Answer AnswerLoop::finish(AnswerEnd end) {
  if (!request_.noNewLine) display::newLines(ctx_, 1);
  return Answer{editor_.whole(), end};
}

void AnswerLoop::waitForInput() {
  const bool online = !ctx_.session.LocalMode;
  if ((online && (pendingByte_ >= 0 || ctx_.transport->waiting())) || ctx_.console.keyWaiting()) return;
  const auto time = timeCheck_.watches();
  const std::array<Watch*, 8> watches{time[0], time[1], time[2], time[3], time[4], &status_, &carrier_, &timeout_};
  const std::array<platform::Waitable, 3> input{{{online ? ctx_.transport->waitHandle() : platform::kNoWaitHandle},
                                                 {ctx_.console.inputHandle()},
                                                 {platform::hangupWakeHandle()}}};
  door::waitForNext(ctx_, watches, input);
}

Answer AnswerLoop::run() {
  // The question is on the caller's line, and the sysop's screen, before the first key is
  // read: keys typed ahead, or a line that floods, would put it off until the first wait.
  display::flushToCaller(ctx_);
  ctx_.console.present();
  for (;;) {
    timeCheck_.run(ctx_);
    if (status_.due(ctx_)) status_.run(ctx_);
    if (carrier_.due(ctx_)) carrier_.run(ctx_);

    const Key callerKey = ctx_.session.LocalMode ? Key::none : readCallerKey();
    const Key localKey = ctx_.console.readKey();

    if (callerKey == Key::del || isEraseKey(callerKey) || isEraseKey(localKey)) {
      erase();
    } else if (isKey(callerKey, kEnter) || isKey(localKey, kEnter)) {
      return finish(AnswerEnd::enter);
    } else if (isPrintable(callerKey) || isPrintable(localKey)) {
      // A character of 128 or above on either side drops both.
      if (!isHighCharacter(callerKey) && !isHighCharacter(localKey)) {
        type(callerKey, localKey);
        if (editor_.filled()) return finish(AnswerEnd::filled);
      }
    }

    if (localKey != Key::none) {
      ctx_.keyTimes.lastKeyTime = secondsOfDay(ctx_.clock);
      const int32_t keyStart = ctx_.keyTimes.lastKeyTime;
      const SysopKeyResult result = sysopKey(ctx_, codeOf(ctx_, localKey));
      // A shell or a chat runs inside the key; its time is not the caller's time to
      // answer, so the time-out counts on from where it stood.
      timeout_.moveOn(platform::secondsBetween(keyStart, secondsOfDay(ctx_.clock)));
      if (result == SysopKeyResult::endsAnswer) return Answer{std::string(1, kEscape), AnswerEnd::sysopEscape};
    }

    if (timeout_.due(ctx_)) return Answer{"-1", AnswerEnd::timedOut};

    if (callerKey == Key::none && localKey == Key::none) waitForInput();
  }
}

uint16_t keyCode(std::string_view key) {
  std::string padded(key);
  padded.append(2, '\0');
  auto b1 = static_cast<unsigned char>(padded[0]);
  auto b2 = static_cast<unsigned char>(padded[1]);
  return static_cast<uint16_t>(b1 + 256 * b2);
}

uint16_t keyCode(platform::Key key) { return platform::keyCodeOf(key); }

int32_t secondsOfDay(const platform::Clock& clock) {
  return static_cast<int32_t>(std::floor(clock.countingTimeOfDay()));
}

Answer readAnswer(DoorContext& ctx, const AnswerRequest& request) {
  ctx.keyTimes.lastKeyTime = secondsOfDay(ctx.clock);
  display::displayText(ctx, request.prompt,
                       {.foreground = request.promptForeground,
                        .background = request.promptBackground,
                        .row = request.promptRow,
                        .column = request.promptColumn,
                        .markup = true});
  // The answer's first line starts where the prompt left the cursor.
  return AnswerLoop(ctx, request, ctx.display.cursorCol).run();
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
  const platform::WaitHandle line =
      ctx.session.LocalMode || !ctx.carrierWatchArmed ? platform::kNoWaitHandle : ctx.transport->waitHandle();
  ctx.clock.delayWatching(seconds, line);
}

}  // namespace grapplon::door
