// The input loop as the caller and the sysop meet it: what each typed byte does to the
// answer, the exact bytes echoed back, word wrap and backspace across wrapped lines, the
// time-outs on virtual time (midnight included), and that a silent wait never spins.
#include "door/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/hangup_signals.h"
#include "support/bytes.h"
#include "support/scripted_keyboard.h"
#include "support/test_session.h"
#include "support/vterm_screen.h"

namespace grapplon::testing {
namespace {

using door::askKey;
using door::askLine;
using door::readAnswer;

// An echoed character in askLine's colours, yellow on blue.
std::string echoed(int row, int col, std::string_view text) { return shown(row, col, text, "[1;33;", "44m"); }
// The empty prompt of askKey and askLine (black on black) at the cursor.
std::string askPrompt(int row, int col) { return shown(row, col, "", "[0;30;"); }

// "word01 word02 ...": words of seven characters with their blank.
std::string words(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "word%02d ", i);
    s += buf;
  }
  return s;
}

TEST(KeyCode, OrdinaryKeysGiveTheirCharacterExtendedKeysTheirScanCodeTimes256) {
  struct Case {
    std::string key;
    uint16_t code;
  } texts[] = {
      {"", 0}, {"A", 65}, {"\r", 13}, {"\x1b", 27}, {"\xff", 255}, {std::string("\0=", 2), 15616},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(visible(c.key));
    EXPECT_EQ(door::keyCode(c.key), c.code);
  }
  // The sysop's keys by name, with the codes the sysop keys are known by: the name's key
  // text gives the code, and the code gives the name back.
  struct Named {
    platform::Key key;
    uint16_t code;
  } named[] = {
      {platform::Key::up, 18432},   {platform::Key::down, 20480}, {platform::Key::left, 19200},
      {platform::Key::right, 19712}, {platform::Key::home, 18176}, {platform::Key::f3, 15616},
      {platform::Key::f4, 15872},   {platform::Key::f5, 16128},   {platform::Key::f7, 16640},
      {platform::Key::f8, 16896},   {platform::Key::f9, 17152},   {platform::Key::f10, 17408},
      {platform::Key::altX, 11520}, {platform::Key::altN, 12544}, {platform::characterKey(27), 27},
  };
  for (const auto& c : named) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(door::keyCode(platform::keyText(c.key)), c.code);
    EXPECT_EQ(door::keyCode(c.key), c.code);
    EXPECT_EQ(platform::keyOfCode(c.code), c.key);
  }
  EXPECT_EQ(platform::keyOfCode(0x2A00), platform::Key::none) << "a scan code of no key";
  EXPECT_EQ(platform::keyOfCode(0x4801), platform::Key::none) << "no key text gives it";
}

TEST(SecondsOfDay, CountsFromMidnight) {
  VirtualClock clock(1996, 3, 15, 0, 0, 0);
  EXPECT_EQ(door::secondsOfDay(clock), 0);
  clock.set(10, 0, 0, 0.75);
  EXPECT_EQ(door::secondsOfDay(clock), 36000);
  clock.set(23, 59, 59);
  EXPECT_EQ(door::secondsOfDay(clock), 86399);
  clock.advance(1);
  EXPECT_EQ(door::secondsOfDay(clock), 0);
}

TEST(ReadAnswer, TypedCharactersAreEchoedAndBackspaceErasesOnBothSides) {
  TestSession s;
  s.line.type("abc\b\r");
  door::Answer answer = askLine(s.ctx);

  EXPECT_EQ(answer.text, "ab");
  EXPECT_SENT(s.line.sent(),
              askPrompt(1, 1) + echoed(1, 1, "a") + echoed(1, 2, "b") + echoed(1, 3, "c") + "\b \b" + "\r\n");
  EXPECT_EQ(s.ctx.answerLoop.lastKeyCode(), 13) << "the code of the last key read, ENTER";
  VtermScreen caller;
  caller.feed(s.line.sent());
  EXPECT_EQ(caller.row(1), "ab");
  EXPECT_EQ(s.screenText(1), "ab");
  EXPECT_EQ(s.console.screen().cursorRow(), 2);
}

TEST(ReadAnswer, PlainCallerGetsTheBareEchoes) {
  TestSession s({.ansi = false});
  s.line.type("abc\b\r");
  door::Answer answer = askLine(s.ctx);
  EXPECT_EQ(answer.text, "ab");
  EXPECT_SENT(s.line.sent(), "abc\b \b\r\n");
}

TEST(ReadAnswer, BackspaceOnAnEmptyAnswerSendsNothing) {
  TestSession s({.ansi = false});
  s.line.type("\b\b\r");
  door::Answer answer = askLine(s.ctx);
  EXPECT_EQ(answer.text, "");
  EXPECT_SENT(s.line.sent(), "\r\n");
  EXPECT_EQ(s.ctx.display.cursorCol, 1);
}

TEST(ReadAnswer, WithoutTheLocalDisplayBackspaceStepsTheTrackedCursorBack) {
  TestSession s({.ansi = false, .localDisplay = false});
  s.ctx.display.cursorCol = 10;
  s.line.type("abc\b\r");
  // askLine's answer, without the closing line break: the cursor stays behind the answer.
  door::Answer answer = readAnswer(s.ctx, {.timeoutSeconds = 180,
                                           .echoForeground = 14,
                                           .echoBackground = 1,
                                           .autoFinish = true,
                                           .promptForeground = 0,
                                           .noNewLine = true});
  EXPECT_EQ(answer.text, "ab");
  EXPECT_EQ(s.ctx.display.cursorCol, 12);
}

TEST(ReadAnswer, TheCharacterPastMaxLengthRingsTheBellAndEnterStillFinishes) {
  // The ENTER pause: 80 characters, collected unseen.
  TestSession s;
  s.line.type(std::string(81, 'x') + "\r");
  door::Answer answer =
      readAnswer(s.ctx, {.maxLength = 80, .echoForeground = 0, .promptForeground = 11, .echo = false});
  EXPECT_EQ(answer.text, std::string(80, 'x'));
  EXPECT_SENT(s.line.sent(), shown(1, 1, "", "[1;36;") + shown(1, 1, "", "[1;37;") + "\a" + "\r\n");

  // With echo, the refused character is not shown.
  TestSession e;
  e.line.type("abcd\r");
  answer =
      readAnswer(e.ctx, {.maxLength = 3, .echoForeground = 14, .echoBackground = 1, .promptForeground = 0});
  EXPECT_EQ(answer.text, "abc");
  EXPECT_SENT(e.line.sent(), askPrompt(1, 1) + echoed(1, 1, "a") + echoed(1, 2, "b") + echoed(1, 3, "c") +
                                 shown(1, 4, "", "[1;37;") + "\a" + "\r\n");
}

TEST(ReadAnswer, AutoFinishCompletesTheAnswerAtMaxLengthWithoutEnter) {
  TestSession s;
  s.line.type("xy");
  door::Answer answer = askKey(s.ctx);
  EXPECT_EQ(answer.text, "x");
  EXPECT_SENT(s.line.sent(), askPrompt(1, 1) + echoed(1, 1, "x") + "\r\n");
  EXPECT_TRUE(s.line.waiting());  // the "y" is left for the next question

  answer = askKey(s.ctx);
  EXPECT_EQ(answer.text, "y");
  s.line.type("\r");
  answer = askKey(s.ctx);  // ENTER alone gives an empty answer
  EXPECT_EQ(answer.text, "");

  s.line.type("abcdef");
  answer = readAnswer(
      s.ctx,
      {.maxLength = 3, .echoForeground = 14, .echoBackground = 1, .autoFinish = true, .promptForeground = 0});
  EXPECT_EQ(answer.text, "abc");
}

TEST(ReadAnswer, WhichTypedKeysGoIntoTheAnswer) {
  struct Case {
    const char* what;
    std::string caller;
    std::vector<std::string> sysop;
    bool fossil;
    std::string answer;
  } cases[] = {
      {"bytes 128 and above from the caller are dropped, 127 erases as backspace does", "ab\x80\xff\x7f", {},
       false, "a"},
      {"bytes 128 and above from the sysop are dropped, 127 erases", "", {"b", "c", "\xc4", "\x7f"}, false, "b"},
      {"Backspace as PuTTY, xterm and telnet send it", "9\x7f" "1", {}, false, "1"},
      {"an arrow key from the caller leaves nothing", "Zed\x1b[AKo\x1b[D\x1b[1;5C", {}, false, "ZedKo"},
      {"Home, End and F-keys in their xterm, vt220 and Linux console forms",
       "a\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOP\x1bOw\x1b[15~\x1b[[Ab", {}, false, "ab"},
      {"Delete erases as backspace does", "abc\x1b[3~d", {}, false, "abd"},
      {"a control byte breaks a sequence off", "a\x1b[1\rb", {}, false, "a"},
      {"a high byte on one side drops the other side's character too", "q", {"\xc4"}, false, ""},
      {"when both type in one pass, only the sysop's character is taken", "x", {"y"}, false, "y"},
      {"control bytes add nothing", "a\x01\x1b\tb", {}, false, "ab"},
      {"an extended key never goes in, the caller's character beside it does",
       "z",
       {platform::keyText(platform::Key::up)},
       false,
       "z"},
      {"with a FOSSIL driver the caller's * is ignored", "a*b", {}, true, "ab"},
      {"without one it is an ordinary character", "a*b", {}, false, "a*b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession s;
    s.ctx.switches.fossilMode = c.fossil;
    s.line.type(c.caller);
    for (const auto& k : c.sysop) s.console.pushKey(platform::keyOfText(k));
    s.line.typeAfter(1, "\r");
    door::Answer answer = askLine(s.ctx);
    EXPECT_EQ(visible(answer.text), visible(c.answer));
  }
}

// A terminal sends a sequence in one burst; an ESC the caller types alone is followed by
// text only later, and that text is typed text.
TEST(ReadAnswer, TextTypedWellAfterABareEscIsText) {
  TestSession s;
  s.line.type("a\x1b");
  s.line.typeAfter(1, "[b\x1bOk");
  s.line.typeAfter(2, "\r");
  EXPECT_EQ(askLine(s.ctx).text, "a[b") << "the \"[\" a second after the ESC is text; ESC O k is a keypad key";
}

TEST(ReadAnswer, LocalModeNeverReadsOrWritesTheLine) {
  TestSession s({.local = true});
  s.line.type("abc");
  s.console.pushKeys("q\r");
  door::Answer answer = askLine(s.ctx);
  EXPECT_EQ(answer.text, "q");
  EXPECT_EQ(s.line.sent(), "");
  EXPECT_TRUE(s.line.waiting());
  EXPECT_EQ(s.screenText(1), "q");
}

TEST(ReadAnswer, TimesOutWithMinusOneAndNoLineBreak) {
  struct Case {
    const char* what;
    int hour, minute;
    int32_t timeout;
    double seconds;
  } cases[] = {
      {"180 seconds strike at the 181st", 10, 0, 180, 181},
      {"a wait that spans midnight", 23, 59, 180, 181},
      {"a negative limit counts by its size", 10, 0, -5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestSession s;
    s.clock.set(c.hour, c.minute, 0);
    s.ctx.session.DoorStartMinute = s.ctx.session.LogonMinute = static_cast<int16_t>(c.hour * 60 + c.minute);
    // The caller keeps typing; the limit counts from the start of the question.
    for (int i = 0; i < 40; ++i) s.line.typeAfter(0.5 + 10 * i, "a");
    const double start = s.clock.steady();
    door::Answer answer = readAnswer(s.ctx, {.timeoutSeconds = c.timeout,
                                             .echoForeground = 14,
                                             .echoBackground = 1,
                                             .autoFinish = true,
                                             .promptForeground = 0});
    EXPECT_EQ(answer.text, "-1");
    EXPECT_DOUBLE_EQ(s.clock.steady() - start, c.seconds);
    EXPECT_EQ(s.line.sent().find("\r\n"), std::string::npos);
  }
}

// A silent caller costs a wake-up only when something falls due: the status block's half
// minutes, the port refresh windows at 50 and 110 seconds of silence, the answer's own
// time-out, the keyboard time-out; and each of those still comes on its second.
TEST(ReadAnswer, ASilentWaitWakesOnlyWhenSomethingFallsDue) {
  struct Case {
    const char* name;
    bool seen;        // the status block is seen (a terminal or a watching monitor)
    bool reopenable;  // the line is a serial device, closed and opened by the port refresh
    int waits;
    double delayed;  // the port refresh's pauses
  } cases[] = {
      // 0->50 (refresh), 52->53, 55->56 (the window), 56->61 (the time-out).
      {"headless, a serial line", false, true, 4, 4},
      // Nothing falls due before the time-out: a handed-over line has nothing to refresh.
      {"headless, a handed-over line", false, false, 1, 0},
      // 0->30 (status), 30->50, 52->53, 55->56, 56->60 (status), 60->61.
      {"seen, a serial line", true, true, 6, 4},
      // 0->30, 30->60 (status), 60->61.
      {"seen, a handed-over line", true, false, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("a caller on line, a 60-second answer time-out from 10:00:00; ") + c.name);
    TestSession s;
    if (c.seen) installKeyboard(s);
    s.ctx.lineReopenable = c.reopenable;
    const double start = s.clock.steady();
    const int before = s.clock.waitCalls();
    const door::Answer answer = readAnswer(s.ctx, {.timeoutSeconds = 60,
                                                   .echoForeground = 14,
                                                   .echoBackground = 1,
                                                   .autoFinish = true,
                                                   .promptForeground = 0});
    EXPECT_EQ(answer.text, "-1");
    EXPECT_DOUBLE_EQ(s.clock.steady() - start, 61);
    EXPECT_DOUBLE_EQ(s.clock.delayedSeconds(), c.delayed);
    EXPECT_EQ(s.clock.waitCalls() - before, c.waits);
  }
  for (const bool seen : {false, true}) {
    SCOPED_TRACE(std::string("a local session, no answer time-out: the keyboard time-out of 300 seconds; ") +
                 (seen ? "seen" : "headless"));
    TestSession s({.local = true});
    if (seen) installKeyboard(s);
    s.ctx.keyboardTimeout = 300;
    s.clock.set(10, 0, 10, 0.5);
    const double start = s.clock.steady();
    const int before = s.clock.waitCalls();
    EXPECT_THROW(readAnswer(s.ctx, {.echoForeground = 14, .echoBackground = 1, .promptForeground = 0}),
                 platform::SessionEnd);
    // The time-out falls once 301 whole seconds have passed since the call's second
    // (10:05:11), and its notice pauses 3 seconds.
    EXPECT_DOUBLE_EQ(s.clock.steady() - start, 300.5 + 3);
    // Seen: 10:00:30, :01:00 … :05:00 (ten half minutes), then 10:05:11.
    EXPECT_EQ(s.clock.waitCalls() - before, seen ? 11 : 1);
  }
}

// Where nobody sees the status block, a wait sleeps through its half minutes; the account
// and the block are made up when it wakes, as the last half minute's update left them.
TEST(ReadAnswer, AWaitThatSleptThroughHalfMinutesKeepsTheirTimeAccount) {
  TestSession s;
  s.ctx.lineReopenable = false;
  s.clock.set(10, 0, 0, 0.25);
  s.line.typeAfter(70, "x");  // 10:01:10
  const int before = s.clock.waitCalls();
  EXPECT_EQ(askKey(s.ctx).text, "x");
  EXPECT_EQ(s.clock.waitCalls() - before, 1);
  EXPECT_EQ(s.ctx.session.MinutesInDoor, 1) << "the account of 10:01:00";
  EXPECT_EQ(s.ctx.session.MinutesLeftNow, 59);
  EXPECT_EQ(s.screenRow(25).substr(70, 3), " 59") << "the status block as 10:01:00 drew it";
  EXPECT_EQ(s.screenRow(25).substr(74, 5), "10:01");
}

TEST(ReadAnswer, AKeystrokeEndsTheWaitAtOnce) {
  TestSession s;
  s.clock.set(10, 0, 0, 0.25);
  s.line.typeAfter(0.5, "k");
  const double start = s.clock.steady();
  door::Answer answer = askKey(s.ctx);
  EXPECT_EQ(answer.text, "k");
  EXPECT_DOUBLE_EQ(s.clock.steady() - start, 0.5);
}

TEST(ReadAnswer, AHangUpEndsTheSessionExceptInLocalMode) {
  TestSession s;
  s.line.type("ab");
  s.line.hangUp();
  EXPECT_THROW(askLine(s.ctx), platform::SessionEnd);

  TestSession local({.local = true});
  local.line.hangUp();
  local.console.pushKeys("ok\r");
  door::Answer answer = askLine(local.ctx);
  EXPECT_EQ(answer.text, "ok");

  // SIGHUP or SIGTERM ends a local session too.
  platform::setHangupSignalled(true);
  EXPECT_THROW(askLine(local.ctx), platform::SessionEnd);
  platform::setHangupSignalled(false);
}

TEST(ReadAnswer, RefreshesTheStatusBlockAtTheHalfMinute) {
  TestSession s;
  s.clock.set(10, 0, 50);
  s.ctx.session.MinutesLeftNow = 99;
  readAnswer(s.ctx, {.timeoutSeconds = 15,
                     .echoForeground = 14,
                     .echoBackground = 1,
                     .autoFinish = true,
                     .promptForeground = 0});
  // Redrawn at 10:01:00: one minute in the door of the caller's 60.
  EXPECT_EQ(s.ctx.session.MinutesLeftNow, 59);
  EXPECT_EQ(s.screenRow(25).substr(74, 5), "10:01");
}

TEST(ReadAnswer, ASysopChatInsideAPendingAnswerLeavesTheAnswerToBeFinished) {
  TestSession s;
  s.line.type("a");
  s.console.pushKey(platform::Key::f10);
  s.console.pushKeys("\x1b");  // the chat's own answer ends at the sysop's ESC
  s.line.typeAfter(1, "\r");  // the pause after the chat
  s.line.typeAfter(2, "b\r");
  door::Answer answer = askLine(s.ctx);
  EXPECT_EQ(answer.text, "ab");
  EXPECT_FALSE(s.ctx.chat.running());
  EXPECT_NE(s.line.sent().find("Sysop CHAT ended at 10:00"), std::string::npos);
}

TEST(ReadAnswer, AChatLongerThanTheTimeOutDoesNotTimeTheCallerOut) {
  TestSession s;
  ScriptedKeyboard& keys = installKeyboard(s);
  keys.after(1, platform::Key::f10);
  keys.after(300, "\x1b");
  s.line.type("a");
  s.line.typeAfter(301, "\r");  // the pause after the chat
  s.line.typeAfter(302, "b\r");
  const double start = s.clock.steady();
  door::Answer answer = askLine(s.ctx);
  EXPECT_EQ(answer.text, "ab");
  EXPECT_DOUBLE_EQ(s.clock.steady() - start, 302);
  EXPECT_EQ(s.ctx.session.TimeAdjust, -5);  // the chat's five minutes are given back

  // After the chat the time-out counts on from where it stood when the chat began.
  TestSession t;
  ScriptedKeyboard& tKeys = installKeyboard(t);
  tKeys.after(100, platform::Key::f10);
  tKeys.after(400, "\x1b");
  t.line.typeAfter(401, "\r");
  const double tStart = t.clock.steady();
  answer = askLine(t.ctx);
  EXPECT_EQ(answer.text, "-1");
  EXPECT_DOUBLE_EQ(t.clock.steady() - tStart, 401 + 81);
}

TEST(ReadAnswer, ALongAnswerWrapsItsLastWordToTheNextLine) {
  TestSession s;
  const std::string text = words(1, 14) + "end";
  s.line.type(text + "\r");
  door::Answer answer = askLine(s.ctx);

  EXPECT_EQ(answer.text, text);
  // The "wo" of word12 reached column 79: it is wiped there and starts row 2.
  const std::string wrap = shown(1, 78, "  ", "[1;33;", "44m") + "\r\n" + echoed(2, 1, "wo");
  EXPECT_NE(s.line.sent().find(wrap), std::string::npos) << visible(s.line.sent());
  VtermScreen caller;
  caller.feed(s.line.sent());
  EXPECT_EQ(caller.row(1), words(1, 11).substr(0, 76));
  EXPECT_EQ(caller.row(2), words(12, 14) + "end");
  EXPECT_EQ(s.screenText(1), words(1, 11).substr(0, 76));
  EXPECT_EQ(s.screenText(2), words(12, 14) + "end");
}

TEST(ReadAnswer, BackspaceGoesBackIntoTheWrappedLineAfterThePrompt) {
  TestSession s;
  // The answer starts in column 6, after the prompt; word11 reaches column 79 and wraps.
  const std::string first = words(1, 10);  // 70 characters, columns 6-75
  s.line.type(first + "word11" + std::string(7, '\b') + "X\r");
  door::Answer answer = readAnswer(s.ctx, {.echoForeground = 14,
                                           .echoBackground = 1,
                                           .autoFinish = true,
                                           .prompt = "Say: ",
                                           .promptRow = 1,
                                           .promptColumn = 1});

  EXPECT_EQ(answer.text, first.substr(0, 69) + "X");
  const std::string sent = s.line.sent();
  // Six erasures take "word11" off row 2; the cursor then goes to the end of row 1, after
  // the wrap blank in column 75, and the seventh erasure takes that blank.
  const std::string back = std::string("\b \b\b \b\b \b\b \b\b \b\b \b") + shown(1, 76, "", "[1;37;") +
                           "\b \b" + echoed(1, 75, "X") + "\r\n";
  ASSERT_GE(sent.size(), back.size());
  EXPECT_SENT(sent.substr(sent.size() - back.size()), back);
  VtermScreen caller;
  caller.feed(sent);
  EXPECT_EQ(caller.row(1), "Say: " + first.substr(0, 69) + "X");
  EXPECT_EQ(caller.row(2), "");
  EXPECT_EQ(s.screenText(1), "Say: " + first.substr(0, 69) + "X");
  EXPECT_EQ(s.screenText(2), "");
}

TEST(ReadAnswer, AnAnswerThatWouldNeedATwentyFirstWrappedLineIsRefusedWithABell) {
  TestSession s({.ansi = false});
  // Seven-character groups wrap after 77 characters on every line; twenty lines hold 1540,
  // the last line takes 78 more (columns 1-78), and the column-79 character is refused.
  std::string stream;
  while (stream.size() < 1700) stream += "abcdef ";
  s.line.type(stream.substr(0, 1540 + 78 + 5) + "\r");
  door::Answer answer = askLine(s.ctx);
  EXPECT_EQ(answer.text, stream.substr(0, 1540 + 78));
  EXPECT_EQ(std::count(s.line.sent().begin(), s.line.sent().end(), '\a'), 5);
}

// A paste far longer than anybody types into one answer: the answer stops at 1,680
// characters (the twenty wrapped lines and the one being typed, full), with or without
// blanks; a screen line of refused characters rings the bell each, the rest of the paste
// is dropped without one, and what comes after its ENTER still answers the next question.
TEST(ReadAnswer, APasteStopsAtTheLongestAnswerAndTheRestIsDropped) {
  struct Case {
    const char* name;
    std::string paste;
    size_t answerLength;
  };
  std::string words;
  while (words.size() < 300000) words += "abcdef ";
  const std::vector<Case> cases = {
      {"one long word", std::string(300000, 'x'), 1680},
      {"words", words, 1540 + 78},  // as the wrap fills its twenty lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession s({.ansi = false});
    s.line.type(c.paste + "\rnext\r");
    door::Answer first = askLine(s.ctx);
    EXPECT_EQ(first.text, c.paste.substr(0, c.answerLength));
    EXPECT_EQ(std::count(s.line.sent().begin(), s.line.sent().end(), '\a'), 80);
    EXPECT_LT(s.line.sent().size(), 3 * c.answerLength + 1000) << "nothing is echoed past the limit";
    EXPECT_EQ(askLine(s.ctx).text, "next") << "typed ahead after the paste's ENTER";
  }
}

// A caller who types ahead, or a line that floods, still sees the question first: the
// door puts it on the line before it reads the first key, not at its first wait (which
// keys that keep coming would put off).
TEST(ReadAnswer, TheQuestionReachesTheCallerBeforeAKeyTypedAheadIsRead) {
  TestSession s({.ansi = false});
  s.line.type(std::string(100000, 'x') + "\r");
  const door::Answer a = readAnswer(s.ctx, {.maxLength = 20, .prompt = "What is your name? "});
  EXPECT_EQ(a.text, std::string(20, 'x'));
  EXPECT_TRUE(s.line.flushedBeforeFirstRead().ends_with("What is your name? "))
      << "flushed when the first key was read: " << s.line.flushedBeforeFirstRead();
}

TEST(ReadAnswer, RandomTypingFromBothSidesKeepsTheAnswerAndTheCursorSound) {
  std::mt19937 rng(1996);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randomKey = [&]() -> std::string {
    switch (pick(20)) {
      case 0:
      case 1:
        return "\b";
      case 2:
        return std::string(1, static_cast<char>(128 + pick(128)));
      case 3:
        return std::string(1, static_cast<char>(1 + pick(31)));
      case 4:
      case 5:
      case 6:
        return " ";
      default:
        return std::string(1, static_cast<char>('a' + pick(26)));
    }
  };
  const int maxLengths[] = {0, 1, 3, 80};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestSession s({.ansi = pick(2) == 0, .localDisplay = pick(3) != 0});
    s.ctx.display.cursorCol = static_cast<int16_t>(1 + pick(80));
    std::string caller;
    for (int i = pick(300); i > 0; --i) {
      std::string k = randomKey();
      if (k == "\r") continue;
      caller += k;
    }
    for (int i = pick(20); i > 0; --i) {
      std::string k = randomKey();
      if (k[0] != 13) s.console.pushKey(platform::keyOfText(k));
    }
    s.line.type(caller);
    s.line.typeAfter(1, "\r");
    const int maxLength = maxLengths[pick(4)];
    const bool autoFinish = pick(2) != 0;
    const std::string answer = readAnswer(s.ctx, {.maxLength = maxLength,
                                                  .timeoutSeconds = 180,
                                                  .echoForeground = 14,
                                                  .echoBackground = 1,
                                                  .autoFinish = autoFinish,
                                                  .promptForeground = 0,
                                                  .echo = pick(4) != 0})
                                   .text;
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 128;
    })) << visible(answer);
    if (maxLength > 0) {
      EXPECT_LE(answer.size(), static_cast<size_t>(maxLength));
    }
    if (s.ctx.session.AnsiOn && s.ctx.session.LocalDisplay) {
      VtermScreen caller;
      caller.feed(s.line.sent());
      for (int row = 1; row <= 23; ++row) {
        std::string local = s.screenText(row);
        EXPECT_EQ(caller.row(row), local) << "row " << row;
      }
    }
    EXPECT_GE(s.ctx.display.cursorRow, 1);
    EXPECT_LE(s.ctx.display.cursorRow, 23);
    EXPECT_GE(s.ctx.display.cursorCol, 1);
    EXPECT_LE(s.ctx.display.cursorCol, 80);
  }
}

}  // namespace
}  // namespace grapplon::testing
