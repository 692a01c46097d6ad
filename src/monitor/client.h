// `grapplon --monitor`: the sysop's side of a node's channel (platform/local_channel.h).
// With a node number or a channel's path it attaches the terminal it runs in to that
// node: the node's 80x25 screen is drawn as the door's console holds it (status block
// included) and kept current, and the sysop's keys go to the door as if typed at its
// console; Ctrl-] detaches and the door goes on. With no argument it lists the nodes
// running in the game directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/protocol.h"

namespace grapplon::monitor {

// The key that detaches the monitor (Ctrl-]); it never reaches the door.
inline constexpr char kDetachKey = '\x1d';

// The nodes answering on their channels in `gameDir`, by node number. Channels nobody
// answers on (a killed door's socket file) are passed over; the names of those held by a
// user the monitor does not trust go to `refused`, when given.
std::vector<monitor::NodeStatus> runningNodes(const std::filesystem::path& gameDir,
                                              std::vector<std::string>* refused = nullptr);
// One line per node for the sysop: "Node 1  Joe Caller  (42 minutes left)", after one
// line for each refused socket; "No nodes are running in DIR." when there are none,
// naming the game directory that was looked in.
std::string nodeListText(const std::vector<monitor::NodeStatus>& nodes, const std::vector<std::string>& refused,
                         const std::filesystem::path& lookedIn);
// CP437 text from a caller, a drop file or a door, made safe for the sysop's terminal:
// control bytes shown in caret form (ESC as "^["), the other bytes as their CP437
// characters in UTF-8. Nothing in the result is a terminal command.
std::string textForTerminal(std::string_view text);

// Watches the node behind the channel `channel` of the game directory `gameDir` on the
// terminal `inFd`/`outFd` until the session ends or the sysop detaches. `name` says which
// node in the messages ("Node 3"). Returns the program's exit code: 0 after the end or a
// detach, 1 when it could not attach.
int watchNode(const std::filesystem::path& channel, const std::filesystem::path& gameDir, const std::string& name,
              int inFd, int outFd);

// The whole command: `args` are the words after "--monitor": none (list the nodes), a
// node number, a channel's path or a game directory (list its nodes), and "/GAMEDIR:DIR"
// for the game directory the node channels are in; without it and without a directory,
// that is `workingDir`, where relative paths are found too. Messages go to `outFd`.
int monitorCommand(const std::vector<std::string>& args, const std::filesystem::path& workingDir, int inFd,
                   int outFd);

}  // namespace grapplon::monitor
