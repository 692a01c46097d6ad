// The door's context: the display context plus the door library's own state (input loop,
// time watch, sysop keys, configuration) and the platform services it calls. One per run,
// made in main (or in a test) and passed by reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display_context.h"
#include "door/caller_keys.h"
#include "platform/environment.h"
#include "platform/open_line.h"

namespace grapplon::door {

struct DoorState {
  // Seconds without a key after which the session ends (the game sets 15000).
  int16_t keyboardTimeout = 0;
  // secondsOfDay of the last accepted key; the base of the keyboard time-out.
  int32_t lastKeyTime = 0;
  // The sysop's idle limit (/IDLE:MINUTES), in seconds; 0: none. Unlike the keyboard
  // time-out, which each new question starts again, it counts from the caller's last
  // key of any kind (steady seconds, below), across questions that give up by themselves.
  int32_t idleLimitSeconds = 0;
  double lastCallerKey = 0;
  uint16_t lastKeyCode = 0;
  // The caller's escape sequences (arrows, F-keys, Delete), taken whole across passes
  // and calls of the answer loop.
  CallerKeyFilter callerKeys;
  // The caller's terminal scrolls rows 1-24 only (set once ANSI is known; given back at
  // the end).
  bool callerScrollRegion = false;
  bool inChat = false;
  int16_t chatStartMinute = 0;

  // From the command line.
  std::string commandLine;       // the whole tail, as given
  std::vector<std::string> words;  // its blank-separated words
  std::string configFile;
  bool fossilMode = false;
  int16_t irqNumber = 0;
  bool localCommand = false;     // the word LOCAL
  bool stdioMode = false;        // /STDIO: standard input/output is the caller's line
  // /TELNET: with /STDIO the door negotiates telnet itself; on a socket, telnet
  // filtering even where the host would not need it.
  bool telnetServer = false;
  bool noTelnet = false;         // /NOTELNET: no telnet filtering on a socket
  bool utf8 = false;             // /UTF8: CP437 is sent as UTF-8
  bool shellAllowed = false;     // /SHELL: F5 may run a command shell
  // /CONSOLE: the door's own terminal is the sysop's console while the caller is on
  // another line (a serial device, a socket). Never with the caller on standard I/O.
  bool sysopConsole = false;
  // /CONNECT:port: the caller's line is a TCP connection the door makes to that port on
  // 127.0.0.1 (a host that listens for its door, as ENiGMA's "io: socket" does); 0 for
  // a port that is no number; -1 without the switch.
  int connectPort = -1;
  // /NODE:N: the node's number for the macro %NODE% of the drop file's path (digits).
  std::string nodeArgument;
  // /DROPFILE:PATH: the drop file, in place of configuration line 1.
  std::string dropFileArgument;
  // False for a line handed over as a descriptor (inherited socket or serial
  // descriptor: closing it would lose it) and for standard input/output (closed, its
  // terminal would echo and turn CR into LF): the idle refresh leaves those open.
  bool lineReopenable = true;

  // From the configuration file.
  std::string BbsName;
  std::string SysopFirstName, SysopLastName, SysopName;
};

struct DoorContext : display::DisplayContext {
  DoorContext(platform::Clock& c, platform::LocalConsole& l, platform::Environment& e,
              std::filesystem::path dir)
      : display::DisplayContext(c, l), env(e), gameDir(std::move(dir)) {}

  platform::Environment& env;
  // The game directory: roster, screen files, scores.fmt and GTHOLD.ERR live here.
  std::filesystem::path gameDir;
  DoorState door;
  // Makes the caller's line the door chose (not yet opened). Empty: the real line of
  // platform::makeCallerLine. Tests put their fake line here.
  std::function<std::unique_ptr<platform::Transport>(const platform::LineRequest&)> makeLine;

  std::filesystem::path file(const std::string& name) const { return gameDir / name; }
};

}  // namespace grapplon::door
