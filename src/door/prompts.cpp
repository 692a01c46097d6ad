// The door's ready-made screens: the ENTER pause that ends most screens, the page pause
// inside long files, and showFile, which sends a prepared screen file (ANSI art in one
// block, plain text paged at 21 lines) to the caller and the local console device.
#include "door/prompts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "platform/colours.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace grapplon::door {

namespace {

constexpr std::string_view kEnterPromptAnsi = " Press <%}ENTER}> to Continue ";
// The plain prompts stand where the ANSI ones would be centred.
constexpr size_t kEnterPromptIndent = 27;
constexpr std::string_view kEnterPromptPlain = " Press <ENTER> to Continue ";
constexpr std::string_view kPagePromptAnsi = " Press (%}ENTER}) to Continue or (%}E}) to Exit ";
constexpr size_t kPagePromptIndent = 20;
constexpr std::string_view kPagePromptPlain = "Press (ENTER) to Continue or (E) to Exit";
constexpr std::string_view kFileNotFound = "File not found!";
constexpr int kPromptRow = 23;
constexpr int kLinesPerPage = 21;
// DOS text files end at the first Ctrl-Z; what follows (a SAUCE record on ANSI art) is
// not part of the text.
constexpr char kEndOfText = 0x1a;

// A line that moves the cursor up, down, right or left, or saves it (ESC "[A", "[B",
// "[C", "[D", "[S" in any letter case) makes the file ANSI art.
bool isAnsiLine(std::string_view line) {
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    if (line[i] != '\x1b' || line[i + 1] != '[') continue;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i + 2])));
    if (c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'S') return true;
  }
  return false;
}

void sendAnsiFile(DoorContext& ctx, const std::vector<std::string>& lines) {
  std::string block;
  for (const auto& line : lines) block += line;
  if (ctx.session.LocalDisplay) ctx.console.writeDevice(block + "\r\n");
  if (!ctx.session.LocalMode) display::sendAsItIs(ctx, block + std::string(1, '\0'));
  ctx.display.cursorRow = static_cast<int16_t>(std::min<size_t>(lines.size(), INT16_MAX));
}

void sendPlainFile(DoorContext& ctx, const std::vector<std::string>& lines) {
  int counter = 1;
  for (const auto& line : lines) {
    if (ctx.session.LocalDisplay) {
      ctx.console.setColour(pc::kBrightWhite, pc::kBlack);
      ctx.console.writeDevice(line + "\r\n");
    }
    if (!ctx.session.LocalMode) display::sendAsItIs(ctx, line + std::string(1, '\0') + "\r\n");
    if (ctx.display.cursorRow < INT16_MAX) ++ctx.display.cursorRow;
    ctx.display.cursorCol = 1;
    if (++counter > kLinesPerPage) {
      if (platform::upper(pressEnterOrExit(ctx).text) == "E") return;
      counter = 1;
      display::clearScreen(ctx, pc::kBlack);
    }
  }
}

}  // namespace

Answer pressEnter(DoorContext& ctx) {
  auto& d = ctx.display;
  if (d.cursorRow == kPromptRow) display::newLines(ctx, 1);
  const int16_t row = d.cursorRow, col = d.cursorCol;
  if (ctx.session.AnsiOn) {
    display::clearToEol(ctx, {.row = kPromptRow, .column = 1});
    display::displayText(
        ctx, kEnterPromptAnsi,
        {.foreground = pc::kLightRed, .row = kPromptRow, .column = 1, .centre = true, .markup = true});
  } else {
    if (d.cursorRow < kPromptRow) display::newLines(ctx, 1);
    display::displayText(ctx, std::string(kEnterPromptIndent, ' ') + std::string(kEnterPromptPlain), {});
  }
  Answer typed = readAnswer(ctx, {.maxLength = 80,
                                  .echoForeground = pc::kBlack,
                                  .promptForeground = pc::kLightCyan,
                                  .echo = false,
                                  .noNewLine = true});
  if (ctx.session.AnsiOn) {
    display::clearToEol(ctx, {.row = kPromptRow, .column = 1});
    d.cursorRow = row;
    d.cursorCol = col;
  }
  return typed;
}

Answer pressEnterOrExit(DoorContext& ctx) {
  auto& d = ctx.display;
  const bool inPromptRow = d.cursorRow == kPromptRow;
  if (inPromptRow) display::newLines(ctx, 1);
  // Remembered before row 23 is cleared (which moves the tracked cursor there), so that
  // after the pause the cursor goes back below the text, as pressEnter's does.
  const int16_t row = d.cursorRow, col = d.cursorCol;
  if (!inPromptRow) display::clearToEol(ctx, {.row = kPromptRow, .column = 1});
  if (ctx.session.AnsiOn) {
    display::displayText(
        ctx, kPagePromptAnsi,
        {.foreground = pc::kLightRed, .row = kPromptRow, .column = 1, .centre = true, .markup = true});
  } else {
    if (d.cursorRow < kPromptRow) display::newLines(ctx, 1);
    display::displayText(ctx, std::string(kPagePromptIndent, ' ') + std::string(kPagePromptPlain),
                         {.newLine = true});
  }
  Answer key = readAnswer(ctx, {.maxLength = 1,
                                .echoForeground = pc::kLightGreen,
                                .autoFinish = true,
                                .promptForeground = pc::kLightCyan,
                                .echo = false,
                                .noNewLine = true});
  if (ctx.session.AnsiOn) {
    display::clearToEol(ctx, {.row = kPromptRow, .column = 1});
    d.cursorRow = row;
    d.cursorCol = col;
  }
  return key;
}

void showFile(DoorContext& ctx, std::string_view name, const FileOptions& options) {
  const std::string trimmed = platform::trimBlanks(name);
  // Screen files keep their DOS names; any letter case of the name is the same file.
  const auto path = platform::findIgnoringCase(ctx.file(trimmed));
  if (trimmed.empty() || !platform::canOpenForReading(path)) {
    display::newLines(ctx, 1);
    display::displayText(ctx, kFileNotFound,
                         {.foreground = pc::kLightRed, .beep = true, .newLine = true, .centre = true});
    pause(ctx, 2);
    return;
  }
  if (options.clearFirst) {
    display::clearScreen(ctx, pc::kBlack);
  } else {
    display::displayText(ctx, "", {.row = 1, .column = 1});
  }
  auto text = platform::readWholeFile(path);
  if (!text) throw platform::DoorError(platform::errc::kFileNotFound, 0, "cannot read " + path.string());
  if (size_t end = text->find(kEndOfText); end != std::string::npos) text->resize(end);
  const std::vector<std::string> lines = platform::splitLines(*text);

  if (std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return isAnsiLine(l); })) {
    sendAnsiFile(ctx, lines);
  } else {
    sendPlainFile(ctx, lines);
  }
  if (options.pauseAfter) pressEnter(ctx);
}

}  // namespace grapplon::door
