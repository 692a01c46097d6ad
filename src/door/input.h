// The door's one input routine, readAnswer, with keyCode and secondsOfDay, and the
// game's two wrappers askKey and askLine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_context.h"
#include "platform/colours.h"
#include "platform/keys.h"

namespace grapplon::door {

// What one readAnswer call asks for. Name only what differs from an echoed line of any
// length without a time limit: readAnswer(ctx, {.maxLength = 1, .autoFinish = true}).
struct AnswerRequest {
  int maxLength = 0;           // characters at most; 0: no limit
  int32_t timeoutSeconds = 0;  // seconds to answer (the sign is ignored); 0: no limit
  int echoForeground = pc::kBrightWhite;
  int echoBackground = pc::kBlack;
  bool autoFinish = false;  // with maxLength: the answer ends by itself when full
  std::string_view prompt{};  // shown with mark-up before the answer is read
  int promptForeground = pc::kBrightWhite;
  int promptBackground = pc::kBlack;
  int promptRow = 0;       // 0: the cursor's row
  int promptColumn = 0;    // 0: the cursor's column
  bool echo = true;        // typed characters are shown to both sides
  bool noNewLine = false;  // a finished answer leaves the cursor behind it
};

// How an answer ended.
enum class AnswerEnd {
  enter,        // ENTER
  filled,       // autoFinish: the answer reached maxLength
  timedOut,     // the time to answer ran out; the text is "-1"
  sysopEscape,  // the sysop's ESC ended a chat; the text is ESC
};

struct Answer {
  std::string text;  // all wrapped lines joined, with their wrap blanks
  AnswerEnd end = AnswerEnd::enter;
};

// Reads an answer from the caller's line and the local keyboard at once. Runs the time
// check, the status refresh, the carrier watch and the sysop keys while it waits; a
// pass that reads nothing blocks until input or the next whole second of the clock.
Answer readAnswer(DoorContext& ctx, const AnswerRequest& request);

// The 16-bit code of a key text (an extended key gives its scan code x 256), and of a
// named key. The answer loop keeps the code of the last key it read
// (ctx.answerLoop.lastKeyCode()).
uint16_t keyCode(std::string_view key);
uint16_t keyCode(platform::Key key);
// Whole seconds since midnight of the time of day durations are counted on (the clock's
// countingTimeOfDay: it follows the steady count, never a step of the wall clock).
int32_t secondsOfDay(const platform::Clock& clock);

// One key, no ENTER (ENTER alone gives ""); "-1" after 180 seconds.
Answer askKey(DoorContext& ctx);
// A line ended by ENTER; "-1" after 180 seconds.
Answer askLine(DoorContext& ctx);

// The door's delay: brings the local screen up to date, then waits on the clock; a
// hang-up of the caller's line ends it early.
void pause(DoorContext& ctx, double seconds);

}  // namespace grapplon::door
