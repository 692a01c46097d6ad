// The built door started as a BBS starts it: in its own game directory, with its caller
// on a pseudo-terminal, a socket or a serial stand-in, and the harness on the other end.
// Every wait is for a condition (bytes seen, the process gone) with a deadline, through
// poll; nothing here sleeps for a fixed time. A deadline only costs time when something
// is wrong, so the defaults are long enough for a loaded two-core machine.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grapplon::testing {

struct DoorLaunch {
  std::vector<std::string> args = {};                         // after the program's name
  std::filesystem::path dir = {};                             // the working directory
  // Added to the environment. ASAN_OPTIONS is added to the harness's own, not put in its
  // place: a run under qemu has detect_leaks=0 there, which the door needs as much.
  std::vector<std::pair<std::string, std::string>> env = {};
  bool stdioOnPty = true;         // standard input/output/error on a new pseudo-terminal; else /dev/null
  std::vector<int> inherit = {};  // descriptors handed on under their own numbers
  // Descriptors handed on under another number: {the harness's, the door's} (a host's
  // socket as the number its drop file names).
  std::vector<std::pair<int, int>> handOver = {};
  std::string program = {};       // default: the built door
  // The pseudo-terminal is the door's controlling terminal, so that closing it sends
  // SIGHUP; false leaves the door to notice a terminal that goes away by itself (a
  // closed tmux session, a dropped SSH connection that sends nothing).
  bool controllingTerminal = true;
};

// One end of the caller's connection as the harness holds it: everything read is kept,
// and expectations are met in order.
class CallerEnd {
 public:
  explicit CallerEnd(int fd) : fd_(fd) {}
  int fd() const { return fd_; }

  // Waits until `text` arrives after what earlier expectations consumed; true when it did.
  bool expect(std::string_view text, double seconds = 30);
  // Waits until one of `texts` arrives after what was consumed; consumes the one that
  // comes first and returns its index, or -1 at the deadline.
  int expectAny(const std::vector<std::string>& texts, double seconds = 30);
  // Waits until `done` holds for everything read so far.
  bool waitFor(const std::function<bool(const std::string&)>& done, double seconds);
  // Reads whatever arrives in the next `seconds` (for "nothing more comes" checks).
  void drain(double seconds);
  void send(std::string_view bytes);
  // Each time `trigger` arrives, `reply` is sent back (a terminal answering ESC [6n).
  void answer(std::string trigger, std::string reply) {
    answers_.push_back({std::move(trigger), std::move(reply), 0});
  }

  const std::string& all() const { return all_; }
  // What arrived after the last expectation that was met.
  std::string unconsumed() const { return all_.substr(consumed_); }
  bool peerClosed() const { return closed_; }

 private:
  // One poll of at most `seconds`; false when nothing came.
  bool readSome(double seconds);
  struct Answer {
    std::string trigger, reply;
    size_t scanned;
  };
  int fd_;
  std::string all_;
  size_t consumed_ = 0;
  bool closed_ = false;
  std::vector<Answer> answers_;
};

class DoorProcess {
 public:
  explicit DoorProcess(const DoorLaunch& launch);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The pseudo-terminal's master side (the caller's end with stdioOnPty), or -1.
  int terminal() const { return master_; }
  // The exit code (or minus the signal) once the process ends within `seconds`.
  std::optional<int> waitExit(double seconds);
  // Closes the harness's side of the pseudo-terminal: the door's terminal goes away.
  void closeTerminal();
  // CPU time used so far (user + system), in seconds.
  double cpuSeconds() const;
  void signal(int sig);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freeLocalPort();
// Connects to 127.0.0.1:port; -1 on failure.
int connectLocal(int port);
// A host's listener on a free loopback port with room for `backlog` connections not yet
// accepted (a host waiting for its door to connect back); its address in `a`, -1 on
// failure.
int loopbackListener(int backlog, sockaddr_in& a);
// The connection that next arrives on `listener` within `seconds`, or -1.
int acceptWithin(int listener, double seconds);

}  // namespace grapplon::testing
