/*
 * Turns the door's command-line tail into a Switches value, and decides from those switches and
 * the connect rate whether a caller gets the lean line. The tail is cut into words, and one pass
 * over them sets a field for each switch it recognises; an unknown one is passed over without an
 * error. The interrupt number is settled only after that pass, because its sources outrank one
 * another. A malformed port, node or idle value gives 0 or leaves the field's default.
 */
#include "door/switches.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dropfiles/numbers.h"
#include "platform/text.h"

namespace grapplon::door {

namespace {

// The fastest line the lean line is chosen for by itself.
constexpr int kSlowLineBps = 9600;

// Quotes have no special meaning here, so a path containing a blank comes out as several words.
std::vector<std::string> blankSeparatedWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// A TCP port: 1 to 65535; anything else is 0, a port nothing can be reached on.
int portNumber(std::string_view s) {
  // Five digits at most keep std::stoi within int: "70000" converts and is then turned into 0 by
  // the range test.
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const int port = std::stoi(std::string(s));
  return port <= 65535 ? port : 0;
}

bool isNodeNumber(std::string_view s) {
  return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Switches parseCommandLine(std::string_view tail, const platform::Environment& env) {
  using dropfiles::readInteger;
  Switches d;
  const std::vector<std::string> words = blankSeparatedWords(tail);
  if (!words.empty()) d.configFile = words.front();

  bool anySwitch = false, irqFromEnvironment = false;
  std::optional<int16_t> irqFromSwitch;
  for (size_t i = 0; i < words.size(); ++i) {
    // The capitals serve matching only; the path switches cut their value from words[i], which
    // keeps the letter case the file system may need.
    const std::string w = platform::upper(words[i]);
    if (w == "LOCAL") {
      d.localCommand = true;
      continue;
    }
    // LOCAL is tested before this line, so it counts even as the first word, while a first word
    // such as "/bbs/door.cfg" is never taken for a switch.
    if (i == 0 || w.empty() || w[0] != '/') continue;
    anySwitch = true;
    if (w == "/FD")
      d.fossilMode = true;
    else if (w == "/STDIO")
      d.stdioMode = true;
    else if (w == "/TELNET")
      d.telnetServer = true;
    else if (w == "/NOTELNET")
      d.noTelnet = true;
    else if (w == "/UTF8")
      d.utf8 = true;
    else if (w == "/SHELL")
      d.shellAllowed = true;
    else if (w == "/CONSOLE")
      d.sysopConsole = true;
    else if (w == "/LEAN")
      d.lean = true;
    else if (w == "/NOLEAN")
      d.noLean = true;
    else if (w.rfind("/CONNECT:", 0) == 0)
      d.connectPort = portNumber(w.substr(9));
    else if (w.rfind("/NODE:", 0) == 0 && isNodeNumber(w.substr(6)))
      d.nodeArgument = w.substr(6);
    else if (w.rfind("/DROPFILE:", 0) == 0)
      d.dropFileArgument = words[i].substr(10);
    else if (w.rfind("/GAMEDIR:", 0) == 0)
      d.gameDirectory = words[i].substr(9);
    else if (w.rfind("/IDLE:", 0) == 0 && isNodeNumber(w.substr(6)))
      d.idleLimitSeconds = std::clamp(std::stoi(w.substr(6)), 0, 24 * 60) * 60;
    // "/10" gives 10. The first numbered switch wins, but "%IRQ%" in any switch outranks it
    // wherever it stands.
    if (w.find("%IRQ%") != std::string::npos)
      irqFromEnvironment = true;
    else if (!irqFromSwitch && w.size() > 1 && w[1] >= '0' && w[1] <= '9')
      irqFromSwitch = readInteger(w.substr(1, 2));
  }
  if (anySwitch) {
    if (irqFromEnvironment)
      d.irqNumber = readInteger(env.value("IRQ"));
    else if (irqFromSwitch)
      d.irqNumber = *irqFromSwitch;
  } else if (tail.find('*') != std::string_view::npos) {
    d.irqNumber = readInteger(tail.substr(0, 2));
  }
  return d;
}

bool leanLineWanted(const Switches& switches, std::string_view connectSpeed) {
  if (switches.noLean) return false;
  if (switches.lean) return true;
  // A line of 9600 bit/s or less: the screens' bytes are the game's speed there. "0"
  // (what some hosts write for a telnet caller), "LOCAL" or no number: not known slow.
  const std::string speed = platform::trimBlanks(connectSpeed);
  // Only the leading digits count: "9600/ARQ" is read as 9600 and is slow enough, "14400" is not.
  const std::string_view digits = std::string_view(speed).substr(0, speed.find_first_not_of("0123456789"));
  if (digits.empty() || digits.size() > 5) return false;
  const int bps = std::stoi(std::string(digits));
  return bps >= 1 && bps <= kSlowLineBps;
}

}  // namespace grapplon::door
