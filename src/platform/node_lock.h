// One door at a time on a node of a game directory. A node carries one caller at a time,
// so a door that starts on a node another door still holds comes after that door's
// caller has gone: the new door takes the node over. The node is the lock file
// "node<N>.lock" in the game directory, held with a process record lock (fcntl) for the
// whole session; the lock names its holder, which is told to end through a descriptor
// of that very process (pidfd), so the signal can never reach another process that
// happens to get the same number. The file also names what the holder is on the node
// for (its drop file): a door for another one shares only the number (a BBS whose drop
// files do not tell its nodes apart) and is left alone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace grapplon::platform {

// "node<N>.lock" in the game directory.
std::filesystem::path nodeLockPath(const std::filesystem::path& gameDir, int node);

// The signal that tells a door its node was taken over (SIGUSR1): hangup_signals takes it.
int takeOverSignal();

class NodeLock {
 public:
  struct Taken {
    std::unique_ptr<NodeLock> lock;  // null when the node could not be had
    pid_t previousHolder = 0;        // the door that was told to end, if any
    std::string problem;             // why not, when `lock` is null
  };

  // Takes the node's lock at `path` for `what` (one line: what the door is on the node
  // for). When another door holds it for the same `what`, that door is sent the take-over
  // signal and waited for (through `clock`) until it has let go, for at most
  // `waitSeconds`. A holder for something else, one that cannot be signalled (another
  // user's), or one that has not ended in time, keeps the node.
  static Taken take(const std::filesystem::path& path, const std::string& what, Clock& clock, double waitSeconds);

  // Gives the node up.
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

 private:
  explicit NodeLock(int fd) : fd_(fd) {}
  // A process record lock belongs to the process and goes when any of its descriptors
  // of the file closes: this is the only one the door opens.
  int fd_;
};

}  // namespace grapplon::platform
