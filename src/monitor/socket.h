// The UNIX-domain socket a node's sysop monitor connects to: its name in the game
// directory, listening on it (private to the door's user, a stale one replaced), and
// connecting to it. Descriptors are close-on-exec.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace grapplon::monitor {

// "node<N>.sock" in the game directory.
std::filesystem::path monitorSocketPath(const std::filesystem::path& gameDir, int node);

struct ListeningSocket {
  int fd = -1;
  dev_t device = 0;  // the socket file as bound, so that only this file is removed later
  ino_t inode = 0;
};

// Binds and listens (non-blocking) on `path` with mode 0600. A socket file that nobody
// answers on is a dead door's and is replaced; a live one, or a file that is not a
// socket, is left alone and nothing listens. nullopt with `why` set when it fails.
std::optional<ListeningSocket> listenOnMonitorSocket(const std::filesystem::path& path, std::string& why);
// Removes the socket file when it is still the one `socket` bound.
void removeMonitorSocket(const std::filesystem::path& path, const ListeningSocket& socket);

// A blocking stream connection to the socket at `path`, or -1 with errno set.
int connectMonitorSocket(const std::filesystem::path& path);

// Whom the other end of a connected socket runs as (SO_PEERCRED); nullopt when unknown.
std::optional<uid_t> peerUser(int fd);
// The one rule of trust on a node's socket: the other end is our own user or root.
bool peerIsOwnUserOrRoot(int fd);

}  // namespace grapplon::monitor
