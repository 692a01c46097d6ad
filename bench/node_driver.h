// The soak's driver of many doors at once: each node is a door process on its own
// pseudo-terminal with a scripted caller, and one poll over every node's terminal and
// pidfd hands each caller what its door sent and takes each door's exit.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door_run.h"
#include "scripted_caller.h"

namespace grapplon::bench {

struct Node {
  int number = 0;
  std::string user;  // the caller's name on the drop file: the owner of its wrestler
  std::unique_ptr<DoorRun> door;
  std::unique_ptr<ScriptedCaller> caller;
  double hungUpAt = -1;
  double killAt = -1;  // steadyNow() at which the door is killed with SIGKILL; -1 never
  std::optional<Exit> exit;
  double exitedAt = -1;
  ino_t dropInode = 0;
};

// Drives every node's caller until each door has exited (or `limit` seconds pass, when
// the rest are killed). Whatever a door sent reaches its caller before its exit is
// taken: a door's last bytes (the farewell) and its exit are often ready at once.
void runAll(std::vector<Node>& nodes, double limit);

}  // namespace grapplon::bench
