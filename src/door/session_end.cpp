#include "door/session_end.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "display/ansi_codes.h"
#include "display/display.h"
#include "door/input.h"
#include "door/local_notices.h"
#include "door/startup.h"
#include "door/time_watch.h"
#include "dropfiles/drop_file.h"
#include "platform/colours.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hangup_signals.h"
#include "platform/system_log.h"
#include "platform/text.h"

namespace grapplon::door {

using platform::twoDigits;

namespace {

constexpr std::array<std::pair<int, const char*>, 31> kErrorNames{{
    {1, "NEXT without FOR"},    {2, "Syntax Error"},           {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},         {5, "Illegal Function Call"},  {6, "Overflow"},
    {7, "Out of Memory"},       {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},   {13, "Type Mismatch"},         {14, "Out of String Space"},
    {24, "Device Timeout"},     {26, "FOR without NEXT"},      {29, "WHILE without WEND"},
    {30, "WEND without WHILE"}, {50, "FIELD overflow"},        {52, "Bad File Number"},
    {53, "File not found"},     {54, "Bad File Mode"},         {55, "File already OPEN"},
    {57, "Device I/O Error"},   {58, "File Already Exists"},   {61, "Disk Full"},
    {62, "Input Past End"},     {63, "Bad record number"},     {64, "Bad file name"},
    {68, "Device unavailable"}, {70, "Permission denied"},     {75, "Path/File access error"},
    {76, "Path not found"},
}};

// A number as the log writes it: a blank (or the minus sign) in front, a blank behind.
std::string logNumber(int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

void showFarewell(DoorContext& ctx) {
  const auto& s = ctx.session;
  display::newLines(ctx, 1);
  const std::string title = "Thank you for using ^" + s.DoorTitle + "^";
  if (s.AnsiOn) {
    display::displayText(ctx, title,
                         {.foreground = pc::kYellow, .newLine = true, .centre = true, .markup = true});
  } else {
    const size_t p = (80 - std::min<size_t>(78, 20 + s.DoorTitle.size())) / 2;
    display::displayText(ctx, std::string(p, ' ') + title,
                         {.foreground = pc::kYellow, .newLine = true, .markup = true});
  }
  display::newLines(ctx, 1);
  const std::string bbs = platform::trimBlanks(ctx.configuration.BbsName);
  const std::string reload = "Please wait while |" + bbs + "| reloads.";
  if (s.AnsiOn) {
    display::displayText(ctx, reload, {.foreground = pc::kLightCyan, .centre = true, .markup = true});
  } else {
    const size_t q = (80 - std::min<size_t>(78, 27 + bbs.size())) / 2;
    display::displayText(ctx, std::string(q, ' ') + reload, {.foreground = pc::kLightCyan, .markup = true});
  }
  display::displayText(ctx, " ", {.foreground = pc::kBrightWhite, .newLine = true});
}

// Gives the caller's line back as it was found (terminal modes, blocking mode, serial
// settings). Nothing here may stop the run from ending.
void releaseLine(DoorContext& ctx) noexcept {
  ctx.carrierWatchArmed = false;
  try {
    display::settleCallerLine(ctx);
    if (ctx.transport) ctx.transport->close();
  } catch (...) {
  }
}

}  // namespace

std::string errorName(int code) {
  for (const auto& [c, name] : kErrorNames)
    if (c == code) return name;
  return "Undefined error";
}

std::string errorLogLine(int code, int location, const platform::CivilTime& t) {
  return "Gatehold: ERROR # " + logNumber(code) + " in Line" + logNumber(location) + " ON " +
         twoDigits(t.month) + "-" + twoDigits(t.day) + "-" + std::to_string(t.year) + " AT " +
         twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second) + "\r\n";
}

int errorCodeOf(const std::exception& e) {
  if (auto* d = dynamic_cast<const platform::DoorError*>(&e)) return d->code();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return 7;
  if (dynamic_cast<const std::length_error*>(&e)) return 14;
  if (dynamic_cast<const std::out_of_range*>(&e)) return platform::errc::kSubscriptOutOfRange;
  if (dynamic_cast<const std::overflow_error*>(&e)) return platform::errc::kOverflow;
  if (dynamic_cast<const std::invalid_argument*>(&e) || dynamic_cast<const std::domain_error*>(&e))
    return platform::errc::kIllegalFunctionCall;
  if (auto* s = dynamic_cast<const std::system_error*>(&e)) {
    if (s->code().category() == std::generic_category() || s->code().category() == std::system_category())
      return platform::errorCodeFromErrno(s->code().value());
    return platform::errc::kDeviceIoError;
  }
  return 0;  // "Undefined error"
}

void reportException(DoorContext& ctx, const std::exception& e) {
  // A hang-up that ended a wait deep inside the door is a hang-up, not a failure.
  if (dynamic_cast<const platform::HangupWhileWaiting*>(&e)) carrierLost(ctx);
  const auto* d = dynamic_cast<const platform::DoorError*>(&e);
  errorReport(ctx, errorCodeOf(e), d ? d->location() : 0);
}

namespace {
// Writes the drop file back; false when the session has none to write. A failure is
// reported here and never thrown on: this end may be the one that a hang-up or an
// earlier failure is already making, and a second exception would abort the run.
bool writeBack(DoorContext& ctx) {
  try {
    return dropfiles::writeDropFile(ctx.session, dropFileContext(ctx));
  } catch (const platform::HangupWhileWaiting& e) {
    // After the hang-up another node kept the caller's record locked past the wait's
    // bound: the write-back is given up rather than waited on for ever.
    errorReport(ctx, platform::errc::kPermissionDenied, 0,
                std::string(e.what()) + "; the drop file was not written back.");
  } catch (const std::exception& e) {
    const auto* d = dynamic_cast<const platform::DoorError*>(&e);
    errorReport(ctx, errorCodeOf(e), d ? d->location() : 0);
  }
}

// The caller's terminal scrolls its whole screen again for the BBS.
void giveBackScrolling(DoorContext& ctx) {
  if (!ctx.callerScrollRegion || ctx.session.LocalMode) return;
  ctx.callerScrollRegion = false;
  display::sendToCaller(ctx, display::ansi::kScrollWholeScreen);
}
}  // namespace

void endSession(DoorContext& ctx, Farewell farewell) {
  auto& s = ctx.session;
  if (ctx.switches.localCommand) {
    ctx.console.newLine();
    ctx.console.write("Returning you to DOS");
    ctx.console.newLine();
  } else {
    if (farewell == Farewell::show) showFarewell(ctx);
    giveBackScrolling(ctx);
    // A door that took this node over has a caller of its own now, whose drop file this
    // one would overwrite: the session ends without it.
    if (platform::takenOverSignalled()) {
      platform::logToSystem("node " + std::to_string(s.NodeNumber) +
                            ": taken over by a new door; this session ends without writing the drop file");
    } else if (!writeBack(ctx)) {
      showErrorBanner(ctx);
      writeLocalAt(ctx, 20, 20, "Error writing System File!!", pc::kLightRed, pc::kBlack);
      door::pause(ctx, 4);
    }
  }
  if (!s.LocalMode) releaseLine(ctx);
  ctx.console.present();
  throw platform::SessionEnd{0};
}

void errorReport(DoorContext& ctx, int code, int location) { errorReport(ctx, code, location, {}); }

void errorReport(DoorContext& ctx, int code, int location, std::string_view detail) {
  const std::string name = errorName(code);
  showErrorBanner(ctx);
  writeLocalAt(ctx, 20, 20, name, pc::kLightRed + pc::kBlink, pc::kBlack);
  ctx.console.setColour(pc::kBrightWhite, pc::kBlack);
  ctx.console.write("  Aborting.......");
  ctx.console.newLine();
  if (!detail.empty()) {
    ctx.console.newLine();
    ctx.console.setColour(pc::kYellow, pc::kBlack);
    ctx.console.write(detail);
  }
  giveBackScrolling(ctx);
  waitForLocalKey(ctx, 2);
  try {
    platform::appendToFile(ctx.file("GTHOLD.ERR"), errorLogLine(code, location, ctx.clock.now()));
  } catch (...) {
    // The log is the last thing a failing run does; a log that cannot be written must
    // not turn the report into a second failure.
  }
  releaseLine(ctx);
  throw platform::SessionEnd{0};
}

}  // namespace grapplon::door
