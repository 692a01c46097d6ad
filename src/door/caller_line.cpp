#include "door/caller_line.h"

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/session_end.h"
#include "door/time_watch.h"
#include "dropfiles/caller_session.h"
#include "platform/command_shell.h"
#include "platform/errors.h"

namespace grapplon::door {

namespace {
using Kind = platform::LineRequest::Kind;
constexpr int kDeviceUnavailable = 68;

// DOOR32.SYS comm types.
constexpr int kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2;
}  // namespace

platform::LineRequest chooseCallerLine(const DoorContext& ctx) {
  const auto& d = ctx.door;
  const auto& s = ctx.session;
  platform::LineRequest r;
  r.coding.utf8 = d.utf8;

  auto useStdio = [&] {
    r.kind = Kind::stdio;
    r.fd = -1;
    r.coding.telnet = d.telnetServer;
    r.coding.telnetServer = d.telnetServer;
    return r;
  };
  if (d.stdioMode) return useStdio();
  if (s.DropFileKind == dropfiles::kDoor32Sys) {
    const int handle = s.Door32Handle;
    switch (s.Door32CommType) {
      case kCommLocal:
        return useStdio();
      case kCommTelnet:
        if (!platform::descriptorIsOpen(handle)) return useStdio();
        r.kind = Kind::socket;
        r.fd = handle;
        r.coding.telnet = !d.noTelnet;
        return r;
      case kCommSerial:
        if (!platform::descriptorIsOpen(handle)) return useStdio();
        r.kind = Kind::serialFd;
        r.fd = handle;
        return r;
      default:
        break;  // an unknown comm type: the port number decides
    }
  }
  if (s.ComPort > 0) {
    r.kind = Kind::serialDevice;
    r.device = platform::serialDeviceFor(s.ComPort, ctx.env);
  }
  return r;
}

void openCallerLine(DoorContext& ctx, const platform::LineRequest& request) {
  if (request.kind == Kind::stdio) {
    if (ctx.console.frontEnd().interactive())
      ctx.console.setFrontEnd(std::make_unique<platform::HeadlessFrontEnd>());
    // Standard error would land on the caller's screen.
    if (!ctx.makeLine) platform::silenceStandardError();
  }
  ctx.transport = ctx.makeLine ? ctx.makeLine(request) : platform::makeCallerLine(request);
  ctx.door.lineReopenable = request.kind == Kind::serialDevice || request.kind == Kind::none;
  const bool opened = ctx.transport->open();
  if (ctx.door.fossilMode) {
    const int answer = opened ? kFossilSignature : 0;
    if (answer != kFossilSignature) fossilNotInitialised(ctx);
  } else if (!opened) {
    errorReport(ctx, kDeviceUnavailable, 0);
  }
  ctx.onCarrierLost = [&ctx] { carrierLost(ctx); };
  ctx.carrierWatchArmed = true;
}

void fossilNotInitialised(DoorContext& ctx) {
  display::clearScreen(ctx, 0);
  display::displayText(
      ctx, "Fossil driver not initialized!",
      {.foreground = 12, .blink = true, .row = 10, .column = 1, .newLine = true, .centre = true});
  door::pause(ctx, 5);
  endSession(ctx, "Y");
}

}  // namespace grapplon::door
