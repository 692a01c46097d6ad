#include "door/caller_line.h"

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/session_end.h"
#include "door/time_watch.h"
#include "platform/colours.h"
#include "platform/command_shell.h"
#include "platform/errors.h"
#include "platform/system_log.h"
#include "session/caller_session.h"

namespace grapplon::door {

namespace {
using Kind = platform::LineRequest::Kind;
constexpr int kDeviceUnavailable = 68;

// DOOR32.SYS comm types.
constexpr int kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2;
}  // namespace

bool socketNeedsTelnet(const DoorContext& ctx) {
  if (ctx.switches.noTelnet) return false;
  if (ctx.switches.telnetServer) return true;
  // Synchronet hands its native doors a socket to its own relay, which does the telnet
  // work both ways; other hosts hand over the caller's own connection. DOOR32.SYS line 4
  // names the host. (The socket's peer cannot tell: a relay on loopback and a caller
  // on loopback look alike.)
  const auto& lines = ctx.session.keptLines;
  std::string host = lines.size() >= 4 ? lines[3] : std::string();
  for (char& c : host)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return host.find("SYNCHRONET") == std::string::npos;
}

platform::LineRequest chooseCallerLine(const DoorContext& ctx) {
  const Switches& d = ctx.switches;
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
  if (d.connectPort >= 0) {
    r.kind = Kind::connect;
    r.port = d.connectPort;
    // The host at the other end speaks for the caller and does the telnet work itself
    // (ENiGMA's "io: socket"): filtering again would double every 255 of the art.
    r.coding.telnet = d.telnetServer && !d.noTelnet;
    return r;
  }
  if (s.DropFileKind == session::kDoor32Sys &&
      (s.Door32CommType == kCommLocal || s.Door32CommType == kCommSerial || s.Door32CommType == kCommTelnet)) {
    // The descriptor itself says what the line is, whatever the comm type claims: a
    // BBS on Linux may write comm type 2 (or 1) with handle 0 for its pseudo-terminal,
    // and WWIV writes comm type 0 ("local") with the caller's socket on line 2.
    const int handle = s.Door32Handle;
    const platform::HandleKind what = platform::handleKind(handle);
    switch (what) {
      case platform::HandleKind::closed:  // -1, or a number that is not open
      case platform::HandleKind::standardIo:
        return useStdio();
      case platform::HandleKind::socket:
        r.kind = Kind::socket;
        r.fd = handle;
        r.coding.telnet = socketNeedsTelnet(ctx);
        return r;
      case platform::HandleKind::terminal:
        r.kind = Kind::serialFd;
        r.fd = handle;
        return r;
      default:
        r.kind = Kind::unusable;
        r.fd = handle;
        r.problem = "DOOR32.SYS handle " + std::to_string(handle) + " is " + platform::handleKindName(what) +
                    ", not a socket or terminal";
        return r;
    }
  }
  if (s.ComPort > 0) {
    r.kind = Kind::serialDevice;
    r.device = platform::serialDeviceFor(s.ComPort, ctx.env);
  }
  return r;
}

std::string strandedCallerNotice(const std::string& device) {
  return "grapplon plays on " + device + "; a BBS that passes callers on stdio needs /STDIO\r\n";
}

void refuseLine(DoorContext& ctx, const platform::LineRequest& request) {
  // Wherever the caller is, it is not on this terminal by the sysop's choice.
  if (!ctx.switches.sysopConsole && ctx.console.frontEnd().interactive())
    ctx.console.setFrontEnd(std::make_unique<platform::HeadlessFrontEnd>());
  platform::logToSystem("configuration error: " + request.problem);
  errorReport(ctx, platform::errc::kBadFileNumber, 0, request.problem);
}

void openCallerLine(DoorContext& ctx, const platform::LineRequest& request) {
  if (request.kind == Kind::unusable) refuseLine(ctx, request);
  // The door's own terminal stays the sysop's console only when the sysop asked for it,
  // and never when the caller is on it.
  const bool consoleHere = ctx.switches.sysopConsole && request.kind != Kind::stdio;
  if (!consoleHere && ctx.console.frontEnd().interactive())
    ctx.console.setFrontEnd(std::make_unique<platform::HeadlessFrontEnd>());
  // Standard error would land on the caller's screen.
  if (request.kind == Kind::stdio && !ctx.makeLine) platform::silenceStandardError();
  ctx.transport = ctx.makeLine ? ctx.makeLine(request) : platform::makeCallerLine(request);
  display::chooseLeanLine(ctx, leanLineWanted(ctx.switches, ctx.session.ConnectSpeed));
  ctx.lineReopenable = request.kind == Kind::serialDevice || request.kind == Kind::none;
  // A caller who holds output back (XOFF, a full socket buffer) does not hold the node
  // past the session's time: once it is over, what the line will not take is dropped.
  ctx.transport->setHeldOutputWatch([&ctx] { return sessionIsOver(ctx); });
  const bool opened = ctx.transport->open();
  if (ctx.switches.fossilMode) {
    const int answer = opened ? kFossilSignature : 0;
    if (answer != kFossilSignature) fossilNotInitialised(ctx);
  } else if (!opened) {
    errorReport(ctx, kDeviceUnavailable, 0);
  }
  // The game is on a serial line while the door's own terminal is nobody's: when that
  // terminal is in truth the caller's (a host that hands the caller over on standard I/O
  // and forgot /STDIO), one plain line tells them why nothing comes; on a sysop's
  // screen it is harmless. Nothing else is ever written there.
  if (!consoleHere && (request.kind == Kind::serialDevice || request.kind == Kind::serialFd)) {
    const int lineFd = static_cast<int>(ctx.transport->waitHandle());
    platform::tellOtherTerminal(
        strandedCallerNotice(request.kind == Kind::serialDevice ? request.device : platform::deviceNameOf(lineFd)),
        lineFd);
  }
  ctx.onCarrierLost = [&ctx] { carrierLost(ctx); };
  ctx.carrierWatchArmed = true;
}

void fossilNotInitialised(DoorContext& ctx) {
  display::clearScreen(ctx, pc::kBlack);
  display::displayText(
      ctx, "Fossil driver not initialized!",
      {.foreground = pc::kLightRed, .blink = true, .row = 10, .column = 1, .newLine = true, .centre = true});
  door::pause(ctx, 5);
  endSession(ctx, Farewell::show);
}

}  // namespace grapplon::door
