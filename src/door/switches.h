// The command line the BBS starts the door with, read once into a value: the
// configuration file's path and the switches. Nothing changes it afterwards; a switch
// added to the door is one field here and one word in parseCommandLine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace grapplon::door {

struct Switches {
  // The first word: the configuration file's path.
  std::string configFile;
  // The word LOCAL: a local session, no configuration file, no drop file, no line.
  bool localCommand = false;
  // /FD: the port is driven through a FOSSIL driver.
  bool fossilMode = false;
  // "/" and a number (or "%IRQ%" and the environment's IRQ): the interrupt line of a
  // port driven directly. A serial device opened by its name has none to be given.
  int16_t irqNumber = 0;
  // /STDIO: standard input/output is the caller's line.
  bool stdioMode = false;
  // /TELNET: with /STDIO the door negotiates telnet itself; on a socket, telnet
  // filtering even where the host would not need it.
  bool telnetServer = false;
  bool noTelnet = false;      // /NOTELNET: no telnet filtering on a socket
  bool utf8 = false;          // /UTF8: CP437 is sent as UTF-8
  bool shellAllowed = false;  // /SHELL: F5 may run a command shell
  // /CONSOLE: the door's own terminal is the sysop's console while the caller is on
  // another line (a serial device, a socket). Never with the caller on standard I/O.
  bool sysopConsole = false;
  // /CONNECT:port: the caller's line is a TCP connection the door makes to that port on
  // 127.0.0.1 (a host that listens for its door, as ENiGMA's "io: socket" does); 0 for
  // a port that is no number; -1 without the switch.
  int connectPort = -1;
  // /NODE:N: the node's number for the macro %NODE% of the drop file's path (digits).
  std::string nodeArgument;
  // /DROPFILE:PATH: the drop file, in place of configuration line 1 (relative to the
  // directory the door was started in).
  std::string dropFileArgument;
  // /GAMEDIR:PATH: the game directory, in place of the directory the door was started in
  // (relative to that one); empty without the switch.
  std::string gameDirectory;
  // /IDLE:MINUTES, in seconds: the sysop's idle limit; 0: none. Unlike the keyboard
  // time-out, which each new question starts again, it counts from the caller's last
  // key of any kind, across questions that give up by themselves.
  int32_t idleLimitSeconds = 0;
  // /LEAN: the lean line for an ANSI caller whatever the line's speed; /NOLEAN: never.
  // Without either, a caller whose drop file gives a connect rate of 9600 bit/s or less
  // gets it (leanLineWanted).
  bool lean = false;
  bool noLean = false;
};

// Whether the caller's output goes through the lean line: by the switches, or else by
// the connect rate (`connectSpeed`, the drop file's decimal text) being 1 to 9600.
bool leanLineWanted(const Switches& switches, std::string_view connectSpeed);

// Reads the command-line tail: the first word is the configuration file, and a later
// word that starts with "/" is a switch (so the slashes of a path are none). Words are
// matched in capitals. `env` gives IRQ for "%IRQ%".
Switches parseCommandLine(std::string_view tail, const platform::Environment& env);

}  // namespace grapplon::door
