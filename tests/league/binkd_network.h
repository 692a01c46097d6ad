// The three boards of LeagueFixture with a real binkd each, on 127.0.0.1 ports of their
// own: the hub A's binkd answers calls, B and C poll it (binkd -p -P). Each binkd.cfg
// imports packets as they land through the door's own command (exec "!grapplon --league
// import DIR"). Every process is started by this class in a process group of its own and
// stopped by its id; every wait has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "league_fixture.h"

namespace grapplon::testing {

class BinkdNetwork {
 public:
  explicit BinkdNetwork(const LeagueFixture& boards);
  ~BinkdNetwork();
  BinkdNetwork(const BinkdNetwork&) = delete;
  BinkdNetwork& operator=(const BinkdNetwork&) = delete;

  // binkd.cfg of a board; `hubRate` limits what the hub sends (bytes a second, 0: none).
  void writeConfig(char letter, long hubRate = 0) const;
  // Starts the board's binkd server (binkd -s), waiting until it listens.
  void startServer(char letter);
  void killServer(char letter, int signal);
  // binkd -p -P <hub> for the member: returns its exit status, or -1 when it had to be
  // killed at the deadline.
  int poll(char member, std::chrono::seconds deadline = std::chrono::seconds(60));
  // Starts a poll and returns its pid without waiting for it.
  pid_t startPoll(char member);
  // Waits for a pid this class started; -1 at the deadline (the process is then killed).
  static int waitFor(pid_t pid, std::chrono::milliseconds deadline);
  // The grapplon binary on a board's directory: exit status and output.
  static int grapplon(const std::string& args, std::string* output = nullptr);

  std::filesystem::path binkdTemp(char letter) const { return boards_.board(letter).dir / "binkd-tmp"; }
  int port(char letter) const { return ports_[letter - 'A']; }
  // Removes the busy flags a killed binkd left (their pid is dead); returns how many.
  int clearStaleBusyFlags(char letter) const;

 private:
  const LeagueFixture& boards_;
  int ports_[3] = {0, 0, 0};
  pid_t servers_[3] = {0, 0, 0};
};

// A TCP port on 127.0.0.1 that nothing listens on now.
int freeLoopbackPort();
// Starts `argv` in a process group of its own, its output and errors appended to
// `output`; returns its pid (stop it with BinkdNetwork::waitFor or a signal to -pid).
pid_t startProcessGroup(const std::vector<std::string>& argv, const std::filesystem::path& output);
// Debian's binkd: /usr/sbin/binkd, or binkd on the PATH.
std::string binkdProgram();

// A caller on the node of `gameDir`, owner of record `player`, plays opponent number
// `opponent` and gives up at once (the opponent wins), as the game does it in process.
void forfeitMatch(const std::filesystem::path& gameDir, int player, int opponent);

// Waits until `ready` holds, looking again whenever something in `dir` changes
// (inotify), until the deadline; true when it held.
bool waitForFiles(const std::filesystem::path& dir, const std::function<bool()>& ready,
                  std::chrono::milliseconds deadline);

}  // namespace grapplon::testing
