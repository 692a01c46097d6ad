/*
 * Builds a BBS host's set-up entirely in memory: nothing here touches the disk, and the paths come
 * in as given. hostNamed turns the typed word into a Host, and hostSetup hands that to one builder
 * per BBS. The four named builders fill the files and command lines first, then compose the
 * instructions from those same arguments, so the text shown and the data returned agree. The
 * builders share no state, so they can be called in any order.
 */
#include "door/host_setup.h"

#include <array>
#include <utility>

#include "platform/text.h"

namespace grapplon::door {

namespace fs = std::filesystem;

namespace {

// ENiGMA½, in UTF-8 as the sysop's terminal and the guide write it.
constexpr const char* kEnigma = "ENiGMA\xC2\xBD";

// Searched in both directions, by hostNamed and by hostName, so a new Host needs a row here as
// well as a case in hostSetup. Keep the written size equal to the number of rows: a larger one
// compiles, but leaves a null name for the loops to read.
constexpr std::array<std::pair<Host, const char*>, 5> kHosts{{
    {Host::generic, "generic"},
    {Host::wwiv, "wwiv"},
    {Host::synchronet, "synchronet"},
    {Host::enigma, "enigma"},
    {Host::mystic, "mystic"},
}};

// A configuration: the drop file on line 1, then the names the sysop puts in.
std::string configuration(const std::string& dropFile) { return dropFile + "\nMy BBS\nSysop\nName\n"; }

// Joins the words with single spaces and adds no quotes: /bbs/grapplon with door.cfg and /STDIO
// gives "/bbs/grapplon door.cfg /STDIO". Host macros pass through unexpanded, since the result is
// what the sysop types in.
std::string commandLine(const fs::path& program, const std::vector<std::string>& args) {
  std::string line = program.string();
  for (const std::string& a : args) line += " " + a;
  return line;
}

HostSetup wwiv(const fs::path& dir, const fs::path& program) {
  HostSetup s;
  s.files = {{"door.cfg", configuration("DOOR32.SYS")}};
  s.commandLines = {{"DOOR32 (Socket)", {"door.cfg", "/GAMEDIR:" + dir.string(), "/DROPFILE:%E"}}};
  // Taken from the entry just stored, so commandLines must be filled before this. The line is kept
  // because its length is tested below.
  const std::string line = commandLine(program, s.commandLines[0].args);
  s.instructions =
      "WWIV 5.9: Grapplon as a chain, its caller on a socket through DOOR32.SYS.\n"
      "\n"
      "Chains are edited in the BBS, not in wwivconfig: //CE at a menu and the system\n"
      "password, or from the WFC screen. Add a chain with these settings:\n"
      "\n"
      "  Command line:        " + line + "\n"
      "  Exec Mode:           DOOR32 (Socket)\n"
      "  Listen Socket Port:  none (with a port WWIV kills the door at a hang-up:\n"
      "                       nothing is written back and the node's monitor socket\n"
      "                       is left behind)\n";
  // The length counts %E as the two characters typed, not the path it becomes. The fixed words and
  // spaces take 32 characters, leaving 47 for the game directory and program path together:
  // /bbs/grapplon and /bbs/grapplon/grapplon make 67, which fits. Exactly 79 passes; from 80 on
  // the warning is added, but the set-up is still returned.
  if (line.size() > kWwivChainLineLimit)
    s.instructions += "\nThat command line is " + std::to_string(line.size()) +
                      " characters long, and WWIV's chain editor takes " + std::to_string(kWwivChainLineLimit) +
                      ":\ngive the game directory a shorter path (a symbolic link such as /bbs/grapplon)\n"
                      "and run --setup wwiv with that.\n";
  s.instructions +=
      "\n"
      "WWIV starts a chain in its own folder, so /GAMEDIR names the game directory; %E is\n"
      "the door32.sys WWIV writes in <wwiv>/e/<node>/temp/. Edit door.cfg in the game\n"
      "directory: your BBS's name on line 2, your first and last name on lines 3 and 4\n"
      "(line 1 is not used: /DROPFILE names the drop file).\n";
  return s;
}

// Two configurations are needed because the two I/O methods read different drop files. Neither
// command line has /GAMEDIR, since the start-up directory entered in SCFG is already the game
// directory.
HostSetup synchronet(const fs::path& dir, const fs::path& program) {
  HostSetup s;
  s.files = {{"door.cfg", configuration("/sbbs/node%NODE%/DOOR.SYS")},
             {"door32.cfg", configuration("/sbbs/node%NODE%/DOOR32.SYS")}};
  // The order matters: the instructions pick Standard as entry 0 and Socket as entry 1. Only
  // Standard carries /STDIO, because chooseCallerLine obeys that switch before it looks at the
  // DOOR32.SYS handle, so on the Socket line it would bypass the caller's socket. %# is for
  // Synchronet to fill in, while %NODE% in the files is left for the door.
  s.commandLines = {{"Standard", {"door.cfg", "/NODE:%#", "/STDIO"}}, {"Socket", {"door32.cfg", "/NODE:%#"}}};
  s.instructions =
      "Synchronet 3.22a: Grapplon as an online program, its caller on standard I/O with\n"
      "DOOR.SYS, or on a socket with DOOR32.SYS (pick one and keep it).\n"
      "\n"
      "SCFG > External Programs > Online Programs (Doors) > a section (add one first, such\n"
      "as \"Games\") > add \"Grapplon\":\n"
      "\n"
      "  Start-up Directory          " + dir.string() + "\n"
      "  Command Line                " + commandLine(program, s.commandLines[0].args) + "\n"
      "                  or, Socket: " + commandLine(program, s.commandLines[1].args) + "\n"
      "  Native Executable           Yes\n"
      "  I/O Method                  Standard (or Socket), and for Standard:\n"
      "    Program Uses WWIV Color Codes   No\n"
      "    Echo Keyboard Input             No (the door echoes the caller's keys itself)\n"
      "    Translate Character Set         No (else the door's byte 255 reaches the\n"
      "                                    caller unescaped and the caller's telnet\n"
      "                                    eats the byte after it)\n"
      "  BBS Drop File Type          GAP (extended) DOOR.SYS (52 lines)\n"
      "                  or, Socket: Mystic DOOR32.SYS\n"
      "    Use Real Names            Yes: DOOR.SYS then names the caller by the real\n"
      "                              name, as DOOR32.SYS always does, and the door\n"
      "                              knows its callers by that name: a caller who plays\n"
      "                              through both keeps one wrestler\n"
      "  Place Drop File In          Node Directory\n"
      "  Multiple Concurrent Users   Yes (else Synchronet refuses the door to a second node)\n"
      "  Modify User Data            Yes, for the door's changes (security, toggles) to\n"
      "                              reach Synchronet\n"
      "\n"
      "In the game directory door.cfg names the DOOR.SYS and door32.cfg the DOOR32.SYS in\n"
      "Synchronet's node folder on line 1 (/sbbs/node%NODE%/: change /sbbs if Synchronet\n"
      "lives elsewhere); put your BBS's name on line 2 and your first and last name on\n"
      "lines 3 and 4 of both.\n";
  return s;
}

HostSetup enigma(const fs::path& dir, const fs::path& program) {
  HostSetup s;
  s.files = {{"door.cfg", configuration("DOOR.SYS")}};
  // /CONNECT makes the door open the connection to the host's port itself, and without /TELNET the
  // line is left unfiltered, as chooseCallerLine explains.
  s.commandLines = {{"io: socket", {"door.cfg", "/DROPFILE:{dropFilePath}", "/CONNECT:{srvPort}", "/IDLE:15"}}};
  std::string args;
  // The menu file wants the arguments as a quoted list apart from cmd, so commandLine does not
  // serve here. The first word gets only its quotes and later ones a comma before them:
  // "door.cfg", "/DROPFILE:{dropFilePath}" and so on.
  for (const std::string& a : s.commandLines[0].args) args += (args.empty() ? "\"" : ", \"") + a + "\"";
  // The std::string around the name is needed: two character pointers cannot be added with +.
  s.instructions =
      std::string(kEnigma) + " 0.5.0: Grapplon as a door, its caller on a socket (io: socket).\n"
      "\n"
      "1. In config/menus/<board>-doors.hjson, inside its menus: { ... }, add the door:\n"
      "\n"
      "    doorGrapplon: {\n"
      "      desc: Grapplon\n"
      "      module: abracadabra\n"
      "      config: {\n"
      "        name: Grapplon\n"
      "        dropFileType: DOOR\n"
      "        cmd: " + program.string() + "\n"
      "        args: [ " + args + " ]\n"
      "        cwd: " + dir.string() + "\n"
      "        nodeMax: 0\n"
      "        io: socket\n"
      "      }\n"
      "    }\n"
      "\n"
      "2. In doorsMainMenu of the same file, add an entry to its submit list, without\n"
      "   which no caller reaches the door (the command is what the caller types):\n"
      "\n"
      "    { value: { command: \"GRAPPLON\" }, action: \"@menu:doorGrapplon\" }\n"
      "\n"
      "3. Restart " + kEnigma + ": it reads its menus at start.\n"
      "\n"
      "On a socket the door ends by itself when its caller hangs up; /IDLE:15 lets go of\n"
      "a caller who presses no key for 15 minutes. Edit door.cfg in the game directory:\n"
      "your BBS's name on line 2, your first and last name on lines 3 and 4 (line 1 is\n"
      "not used: /DROPFILE names the drop file " + kEnigma + " writes).\n";
  return s;
}

HostSetup mystic(const fs::path& dir, const fs::path& program) {
  HostSetup s;
  s.files = {{"door32.cfg", configuration("/mystic/temp%NODE%/DOOR32.SYS")}};
  // /GAMEDIR lets door32.cfg be found whatever directory the door is started in. /STDIO settles
  // the line, so the handle in DOOR32.SYS is not consulted.
  s.commandLines = {{"DD", {"door32.cfg", "/GAMEDIR:" + dir.string(), "/NODE:%N", "/STDIO"}}};
  s.instructions =
      "Mystic BBS (Linux): Grapplon as a DOOR32.SYS door on standard I/O (untested here).\n"
      "\n"
      "Menu command DD (run a DOOR32.SYS door), with the data\n"
      "\n"
      "  " + commandLine(program, s.commandLines[0].args) + "\n"
      "\n"
      "In the game directory door32.cfg names the DOOR32.SYS Mystic writes for the node\n"
      "on line 1 (/mystic/temp%NODE%/: change it to your Mystic's node folder); put your\n"
      "BBS's name on line 2 and your first and last name on lines 3 and 4.\n";
  return s;
}

// Neither path is used, so the parameters stay unnamed; they keep the signature in line with the
// other builders. The command in the text is written out by hand, so a change to the arguments has
// to be made in both places.
HostSetup generic(const fs::path&, const fs::path&) {
  HostSetup s;
  s.commandLines = {{"Standard I/O", {"door.cfg", "/NODE:<the BBS's node-number macro>", "/STDIO"}}};
  s.instructions =
      "Edit door.cfg (line 1: the drop file's path; %NODE% there is the node's number),\n"
      "then start the door there for every node with one command line, such as\n"
      "  grapplon door.cfg /NODE:<the BBS's node-number macro> /STDIO\n";
  return s;
}

}  // namespace

// Both sides are put in upper case before comparing, so "Wwiv" finds the "wwiv" row. An unknown or
// empty name gives nullopt rather than the generic host, which lets the caller tell a mistyped
// name from a choice.
std::optional<Host> hostNamed(std::string_view name) {
  const std::string wanted = platform::upper(name);
  for (const auto& [host, text] : kHosts)
    if (platform::upper(text) == wanted) return host;
  return std::nullopt;
}

const char* hostName(Host host) {
  for (const auto& [h, text] : kHosts)
    if (h == host) return text;
  // Reached only for a value with no row in the table. Like the names in the table, this is a
  // literal, so the pointer stays valid for the whole run.
  return "generic";
}

HostSetup hostSetup(Host host, const fs::path& gameDir, const fs::path& program) {
  switch (host) {
    case Host::wwiv: return wwiv(gameDir, program);
    case Host::synchronet: return synchronet(gameDir, program);
    case Host::enigma: return enigma(gameDir, program);
    case Host::mystic: return mystic(gameDir, program);
    // Generic leaves the switch for the return below, which also gives a value outside the
    // enumeration a defined result.
    case Host::generic: break;
  }
  return generic(gameDir, program);
}

}  // namespace grapplon::door
