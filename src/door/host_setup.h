// What `grapplon --setup HOST DIR` gives a sysop for the BBS in front of them: the door's
// configuration files for that host, the command lines the host starts the door with
// (in the host's own macros), and the text that says what to enter on the host's side,
// with the game directory and the program's path filled in. The sysop guide's host
// sections show the same text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::door {

enum class Host { generic, wwiv, synchronet, enigma, mystic };

// "wwiv", "synchronet", "enigma", "mystic", "generic", in any letter case.
std::optional<Host> hostNamed(std::string_view name);
const char* hostName(Host host);

// A file --setup writes into the game directory (an existing one is kept).
struct SetupFile {
  std::string name;
  std::string content;
};

// One way the host starts the door: the words after the program, with the host's macros
// (WWIV's %E, Synchronet's %#, ENiGMA's {srvPort}) as the sysop enters them.
struct HostCommandLine {
  std::string label;
  std::vector<std::string> args;
};

struct HostSetup {
  std::vector<SetupFile> files;
  std::vector<HostCommandLine> commandLines;
  std::string instructions;
};

// The longest command line WWIV's chain editor takes.
inline constexpr size_t kWwivChainLineLimit = 79;

// The set-up for `host` with the game directory `gameDir` and the installed program
// `program` (both absolute). The generic host's files come from --setup itself (the
// sample configuration), so its `files` is empty.
HostSetup hostSetup(Host host, const std::filesystem::path& gameDir, const std::filesystem::path& program);

}  // namespace grapplon::door
