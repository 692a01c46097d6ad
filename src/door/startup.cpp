#include "door/startup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/ansi_codes.h"
#include "display/display.h"
#include "display/status_line.h"
#include "door/caller_line.h"
#include "door/input.h"
#include "door/local_notices.h"
#include "door/session_end.h"
#include "door/time_watch.h"
#include "door/waiting.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/missing_drop_file.h"
#include "dropfiles/numbers.h"
#include "platform/colours.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system_log.h"
#include "platform/hangup_signals.h"
#include "platform/text.h"

namespace grapplon::door {

namespace fs = std::filesystem;

using dropfiles::readInteger;
using platform::trimBlanks;
using platform::twoDigits;
using platform::upper;

namespace {

// How long each try of the terminal check waits for the cursor-position report.
constexpr double kAnsiAnswerSeconds = 2;
// How long a door taking its node over waits for the door that had it to end.
constexpr double kTakeOverSeconds = 5;
// What a pass of the terminal check reads at most, and how long it rests after a pass
// that read that much without the answer: a terminal's report comes in a few bytes, so
// a line that brings more is a flood (a broken peer, a caller pasting), read at no more
// than 400 KB a second until the try ends.
constexpr int kAnsiBytesPerPass = 4096;
constexpr double kAnsiFloodRest = 0.01;

void replaceFirst(std::string& text, std::string_view what, std::string_view with) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

void setLocalSession(DoorContext& ctx) {
  auto& s = ctx.session;
  const auto now = ctx.clock.now();
  s.UserName = s.FirstName = "SysOp";
  s.MinutesLeft = 999;
  s.TimesOn = 1;
  ctx.configuration.BbsName = "Local";
  s.ComPort = 1;
  s.NodeNumber = 1;
  s.LocalMode = true;
  s.LocalDisplay = true;
  s.LogonTime = twoDigits(now.hour) + ":" + twoDigits(now.minute);
  s.LogonMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  s.LastDateOn = twoDigits(now.month) + twoDigits(now.day) + twoDigits(now.year % 100);
  s.ConnectSpeed = s.LockedSpeed = "LOCAL";
  s.AnsiOn = s.ColorWanted = true;
}

[[noreturn]] void noConfigurationFile(DoorContext& ctx) {
  showErrorBanner(ctx);
  writeLocalAt(ctx, 20, 20, "No Configuration file has been specified!", pc::kLightRed, pc::kBlack);
  door::pause(ctx, 3);
  throw platform::SessionEnd{0};
}

[[noreturn]] void unknownDropFile(DoorContext& ctx) {
  ctx.console.beep();
  ctx.console.newLine();
  for (const char* line : {"Configuration error!  You must specify the path to one of the following:",
                           "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                           "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"}) {
    ctx.console.write(line);
    ctx.console.newLine();
  }
  door::pause(ctx, 3);
  throw platform::SessionEnd{0};
}

[[noreturn]] void unreadableDropFile(DoorContext& ctx, int location) {
  ctx.console.setColour(pc::kWhite, pc::kBlack);
  ctx.console.screen().clearAll();
  ctx.console.beep();
  writeLocalAt(ctx, 19, 20, "Error reading System File!!", pc::kLightRed, pc::kBlack);
  waitForLocalKey(ctx, 4);
  errorReport(ctx, platform::errc::kFileNotFound, location);
}

// Reads the configuration file: lines 1 to 4 into the session and the door state;
// returns all its lines (GTUSER.BBS needs lines 5 and 6).
std::vector<std::string> readConfiguration(DoorContext& ctx, const std::string& configFile) {
  const fs::path path = resolveDosPath(configFile, ctx.gameDir);
  auto text = platform::readWholeFile(path);
  if (!text) throw platform::DoorError(platform::errc::kFileNotFound, 0, "cannot open " + path.string());
  std::vector<std::string> lines = platform::splitLines(*text);
  if (lines.size() < 4)
    throw platform::DoorError(platform::errc::kInputPastEnd, 0, path.string() + ": fewer than 4 lines");

  std::string dropFile = upper(trimBlanks(lines[0]));
  for (const char* macro : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"})
    replaceFirst(dropFile, "%" + std::string(macro) + "%", ctx.env.value(macro));
  // One configuration serves every node: the BBS gives the node on the command line.
  if (!ctx.switches.nodeArgument.empty()) replaceAll(dropFile, "%NODE%", ctx.switches.nodeArgument);
  if (!ctx.switches.dropFileArgument.empty()) dropFile = ctx.switches.dropFileArgument;
  ctx.session.DropFilePath = dropFile;
  ctx.configuration.BbsName = trimBlanks(lines[1]);
  ctx.configuration.SysopFirstName = trimBlanks(lines[2]);
  ctx.configuration.SysopLastName = trimBlanks(lines[3]);
  ctx.configuration.SysopName = ctx.configuration.SysopFirstName + " " + ctx.configuration.SysopLastName;
  return lines;
}

// /GAMEDIR:PATH: the game directory, found from the directory the door was started in.
// One that is not there ends the run before anything is read: "Path not found" (its
// line in GTHOLD.ERR where the door was started) and the system log.
void useGameDirectory(DoorContext& ctx, const std::string& named) {
  fs::path dir(named);
  if (dir.is_relative()) dir = ctx.startDir / dir;
  dir = dir.lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    const std::string why = "the game directory " + dir.string() + " is not there";
    platform::logToSystem(why);
    errorReport(ctx, platform::errc::kPathNotFound, 0, why);
  }
  ctx.gameDir = dir;
}

// A node carries one caller at a time, so a door still on this node of this game
// directory, for the same drop file, is one whose caller has gone (a host that missed the hang-up, or whose kill
// on hang-up misfired). It is told to end as a hang-up, without writing the drop file,
// which is this door's caller's now; the node's monitor socket is this door's once it
// has gone. A node that cannot be had leaves this door without it (and so without a
// monitor socket, which the other door keeps); its caller is served all the same.
void takeNode(DoorContext& ctx) {
  const int node = ctx.session.NodeNumber;
  // The node is the BBS's node of this drop file: a BBS whose drop files do not tell its
  // nodes apart by number (every node's DORINFO1.DEF in a folder of its own) still gives
  // each node a drop file of its own.
  std::error_code ec;
  fs::path dropFile = fs::weakly_canonical(fs::path(ctx.session.DropFilePath), ec);
  if (ec) dropFile = ctx.session.DropFilePath;
  auto taken = platform::NodeLock::take(platform::nodeLockPath(ctx.gameDir, node), "drop file " + dropFile.string(), ctx.clock,
                                        kTakeOverSeconds);
  const std::string which = "node " + std::to_string(node) + ": ";
  if (taken.lock && taken.previousHolder != 0)
    platform::logToSystem(which + "taken over from the door of process " + std::to_string(taken.previousHolder) +
                          ", whose caller had gone");
  if (!taken.lock) platform::logToSystem(which + taken.problem + "; this door goes on without the node");
  ctx.nodeLock = std::move(taken.lock);
}

}  // namespace

fs::path resolveDosPath(const std::string& text, const fs::path& base) {
  // Either slash separates the parts, as DOS took both: written here with the system's own.
  std::string native = text;
  for (char& c : native)
    if (c == '\\' || c == '/') c = static_cast<char>(fs::path::preferred_separator);
  fs::path wanted(native);
  if (wanted.is_relative()) wanted = base / wanted;
  std::error_code ec;
  if (fs::exists(wanted, ec)) return wanted;
  fs::path found = wanted.root_path();
  for (const fs::path& part : wanted.relative_path()) {
    fs::path next = found / part;
    if (!fs::exists(next, ec)) {
      const std::string want = upper(part.string());
      bool matched = false;
      for (fs::directory_iterator it(found.empty() ? fs::path(".") : found, ec), end; !ec && it != end;
           it.increment(ec)) {
        if (upper(it->path().filename().string()) == want) {
          next = found / it->path().filename();
          matched = true;
          break;
        }
      }
      if (!matched) return wanted;
    }
    found = next;
  }
  return found;
}

dropfiles::DropFileContext dropFileContext(const DoorContext& ctx) {
  dropfiles::DropFileContext c;
  c.now = ctx.clock.now();
  c.env = &ctx.env;
  c.sysopFirstName = ctx.configuration.SysopFirstName;
  c.sysopLastName = ctx.configuration.SysopLastName;
  return c;
}

void doorStartUp(DoorContext& ctx) {
  auto& s = ctx.session;
  const Switches& d = ctx.switches;
  // (A DOS version test has no counterpart here.)
  s.TimeAdjust = 0;
  // Minutes in the door are counted on the steady time of day, from its first reading.
  s.DoorStartMinute = static_cast<int16_t>(static_cast<int>(ctx.clock.countingTimeOfDay()) / 60);
  ctx.keyTimes.lastKeyTime = secondsOfDay(ctx.clock);
  ctx.keyTimes.lastCallerKey = ctx.clock.steady();
  ctx.display.cursorRow = ctx.display.cursorCol = 1;
  if (!d.gameDirectory.empty()) useGameDirectory(ctx, d.gameDirectory);

  if (d.localCommand) {
    setLocalSession(ctx);
  } else {
    const std::string configFile = trimBlanks(d.configFile);
    if (configFile.empty()) noConfigurationFile(ctx);
    const std::vector<std::string> lines = readConfiguration(ctx, configFile);
    const int16_t kind = dropfiles::dropFileKindOf(s.DropFilePath);
    if (kind == session::kNoDropFile) unknownDropFile(ctx);

    dropfiles::DropFileContext context = dropFileContext(ctx);
    if (kind == session::kGtuserBbs) {
      int16_t port = lines.size() >= 5 ? readInteger(lines[4]) : 0;
      int16_t node = lines.size() >= 6 ? readInteger(lines[5]) : 0;
      context.gtuserComPort = port < 1 ? 1 : port;
      context.gtuserNodeNumber = node < 1 ? 1 : node;
    }
    // A relative path is found from the game directory when the configuration names it,
    // and from the directory the door was started in when the command line does (the
    // host's own macro, such as WWIV's %R). The configuration names the file as DOS did
    // (capitals, backslashes); the file the BBS actually wrote is found whatever the
    // letter case of its name and directories.
    const fs::path base = d.dropFileArgument.empty() ? ctx.gameDir : ctx.startDir;
    fs::path dropFile(s.DropFilePath);
    if (dropFile.is_relative()) dropFile = base / dropFile;
    const fs::path onDisk = resolveDosPath(s.DropFilePath, base);
    std::error_code ec;
    if (!fs::exists(dropFile, ec) && fs::exists(onDisk, ec)) dropFile = onDisk;
    s.DropFilePath = dropFile.string();
    try {
      dropfiles::readDropFile(s, context);
    } catch (const dropfiles::MissingDropFile& e) {
      unreadableDropFile(ctx, e.location());
    }
  }

  if (s.FirstName.empty()) {
    size_t blank = s.UserName.find(' ');
    if (blank != std::string::npos) s.FirstName = s.UserName.substr(0, blank);
  }
  if (!d.localCommand) takeNode(ctx);
  const platform::LineRequest line = chooseCallerLine(ctx);
  if (line.kind == platform::LineRequest::Kind::unusable) refuseLine(ctx, line);
  // Standard input/output is the caller's line whatever the drop file says about a
  // local logon: the caller gets the game, and the sysop keys never come from there.
  s.LocalMode = s.ConnectSpeed == "LOCAL" && line.kind != platform::LineRequest::Kind::stdio;
  display::keepTimeAccount(ctx);
  display::drawStatusLine(ctx);
  ctx.display.cursorRow = static_cast<int16_t>(std::clamp(ctx.console.screen().cursorRow(), 1, 23));
  ctx.display.cursorCol = static_cast<int16_t>(std::clamp(ctx.console.screen().cursorCol(), 1, 80));
  if (!s.LocalMode) openCallerLine(ctx, line);
}

namespace {

// Each try gives the terminal 2 seconds to answer, and ends as soon as it has. The wait
// is the door's one wait with the session's watches: a caller who hangs up, or whose
// time runs out, is let go here; and whatever the line brings, a flood included, the
// try ends on time. A pass takes at most a block of bytes; after a full block that held
// no answer the door rests a moment without reading, so a flood costs it little.
void askTerminal(DoorContext& ctx) {
  auto& s = ctx.session;
  CarrierWatch carrier;
  IdleLimitWatch idle;
  KeyboardTimeoutWatch keyboard(ctx.keyTimes.lastKeyTime);
  TimeLimitWatch timeLimit;
  const platform::Waitable hangUp{platform::hangupWakeHandle()};
  for (int attempt = 0; attempt < 2; ++attempt) {
    ctx.transport->purge();
    display::sendToCaller(ctx, "\x1b[6n");  // the terminal's cursor-position report
    display::flushToCaller(ctx);
    ctx.console.present();
    MomentWatch tryEnds(ctx.clock.steady() + kAnsiAnswerSeconds);
    const std::array<Watch*, 5> watches{&carrier, &idle, &keyboard, &timeLimit, &tryEnds};
    for (;;) {
      runDue(ctx, watches);
      if (tryEnds.due(ctx)) break;
      int taken = 0;
      for (int byte; taken < kAnsiBytesPerPass && (byte = ctx.transport->read()) >= 0; ++taken) {
        if (byte == '[') {
          s.AnsiOn = true;
          ctx.transport->purge();
          return;
        }
      }
      const platform::WaitHandle line = ctx.transport->waitHandle();
      if (taken < kAnsiBytesPerPass) {
        const std::array<platform::Waitable, 2> input{{{line}, hangUp}};
        waitForNext(ctx, watches, input);
      } else {
        MomentWatch rest(ctx.clock.steady() + kAnsiFloodRest);
        const std::array<Watch*, 6> resting{&carrier, &idle, &keyboard, &timeLimit, &tryEnds, &rest};
        const std::array<platform::Waitable, 2> input{{{line, platform::Waitable::For::hangUp}, hangUp}};
        waitForNext(ctx, resting, input);
      }
    }
  }
}

}  // namespace

void detectAnsi(DoorContext& ctx) {
  auto& s = ctx.session;
  if (s.LocalMode) {
    s.AnsiOn = true;
    return;
  }
  askTerminal(ctx);
  // The game's screens are laid out for 24 rows and scroll at the bottom one; a taller
  // terminal (80x25, 80x50) keeps them right when it scrolls only those rows.
  if (s.AnsiOn) {
    display::sendToCaller(ctx, display::ansi::kScrollInCallerRows);
    ctx.callerScrollRegion = true;
  }
}

}  // namespace grapplon::door
