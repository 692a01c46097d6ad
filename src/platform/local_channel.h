// A node's channel: the stream on which the sysop's monitor talks to the door of a node,
// on this machine only. On POSIX it is a UNIX-domain socket, "node<N>.sock" in the game
// directory (mode 0600, a dead door's replaced); on Windows a named pipe named for the
// node and the game directory that only the door's user, SYSTEM and the administrators
// may open. Each side talks only to a peer the rule of trust lets in: the door to its
// own user and the administrator (root; on Windows SYSTEM and the Administrators); the
// monitor to a door of its own user or the superuser (root, SYSTEM), and, run by the
// administrator, to a door of the game directory's owner too.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wait.h"

namespace grapplon::platform {

// The channel of `node` of the game directory `gameDir`.
std::filesystem::path localChannelPath(const std::filesystem::path& gameDir, int node);
// The channels of `gameDir` a door may be answering on, by node number (a dead door's
// among them): POSIX, the socket files named for a node; Windows, the channels of the
// nodes whose lock files are there.
struct NodeChannel {
  int node;
  std::filesystem::path path;
  bool operator==(const NodeChannel&) const = default;
};
std::vector<NodeChannel> localChannelsIn(const std::filesystem::path& gameDir);
// The node a channel is named for, or nullopt.
std::optional<int> nodeOfLocalChannel(const std::filesystem::path& path);

// One connected stream, on either side.
class LocalConnection {
 public:
  virtual ~LocalConnection() = default;
  enum class Got { bytes, nothing, closed };
  // Appends what has come, at most `most` bytes, without blocking; closed once the
  // other end has gone (or the stream broke).
  virtual Got receive(std::string& into, size_t most) = 0;
  // Sends what the stream takes now without blocking and removes it from `out`; false
  // once the other end has gone.
  virtual bool sendSome(std::string& out) = 0;
  // Sends every byte, waiting as long as it takes; false once the other end has gone.
  virtual bool sendAll(std::string_view bytes) = 0;
  // For a wait: signalled when bytes or the end have come.
  virtual WaitHandle waitHandle() const = 0;
};

// The door's side: the channel it listens on, and the connections it accepted.
class LocalListener {
 public:
  // Listens on `path`. A channel nobody answers on (a killed door's socket file) is
  // replaced; a live one, or anything else of that name, is left alone and nothing
  // listens: nullptr, with `why`.
  static std::unique_ptr<LocalListener> listen(const std::filesystem::path& path, std::string& why);
  // Stops listening and removes the channel (the socket file, when it is still the one
  // bound). Connections accepted from it must be gone first.
  virtual ~LocalListener() = default;
  // The next connection waiting whose peer may talk to the door, or nullptr when none is
  // waiting. A peer that may not is closed unanswered.
  virtual std::unique_ptr<LocalConnection> accept() = 0;
  // One handle for the door's wait: signalled when a connection comes, or one of those
  // accepted from here has bytes, its end, or room for output it holds back.
  virtual WaitHandle waitHandle() const = 0;
  // Called once a wait on waitHandle() has ended, before anything is looked at: from
  // here on whatever happens signals the handle again.
  virtual void rearm() = 0;
};

// The monitor's side: a blocking connection to the door on `path`, when that door may be
// talked to. `gameDir` is the game directory the channel is of, whose owner's doors the
// administrator's monitor trusts (POSIX takes the directory the socket is in).
struct LocalConnectResult {
  enum class Failure { none, notRunning, untrusted, other };
  std::unique_ptr<LocalConnection> connection;
  Failure failure = Failure::none;
  std::string why;  // for `other`
};
LocalConnectResult connectLocalChannel(const std::filesystem::path& path, const std::filesystem::path& gameDir);

}  // namespace grapplon::platform
