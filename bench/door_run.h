// The built door started as a BBS starts it for the measurements and the soak: in a game
// directory, with its caller on a new pseudo-terminal under /STDIO. Every wait is poll
// with a deadline on the caller's line or the process's pidfd; nothing sleeps.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::bench {

// Seconds on the monotonic clock.
double steadyNow();

// A game directory as a sysop sets it up: the game's screens, and per node a
// configuration naming that node's DOOR.SYS (made by addNode).
class GameDir {
 public:
  explicit GameDir(std::filesystem::path root);
  const std::filesystem::path& path() const { return root_; }
  // Writes node<n>.cfg and node<n>/DOOR.SYS for a caller called `userName`; returns the
  // configuration's file name.
  std::string addNode(int node, const std::string& userName) const;
  std::filesystem::path dropFile(int node) const;

 private:
  std::filesystem::path root_;
};

// A temporary directory removed with everything in it at the end of its scope.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Exit {
  int status = 0;  // the exit code, or minus the signal
  rusage usage{};  // of the child alone, from wait4
};

class DoorRun {
 public:
  // Starts `program` (default: the built door) with `args` in `dir`, standard input,
  // output and error on a new pseudo-terminal. With `asCom1` the door is also told
  // (COM1=) that the same terminal is the serial port it opens by name for COM1:.
  DoorRun(const std::filesystem::path& dir, const std::vector<std::string>& args, const std::string& program = {},
          bool asCom1 = false);
  ~DoorRun();
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  pid_t pid() const { return pid_; }
  int terminal() const { return master_; }
  int pidfd() const { return pidfd_; }
  // steadyNow() just before the fork.
  double startedAt() const { return startedAt_; }

  // Reads what is there (waiting at most `seconds`); false when nothing came.
  bool readSome(double seconds);
  // Waits until `text` arrives after the consumed part; consumes through it.
  bool expect(std::string_view text, double seconds);
  void send(std::string_view bytes);
  // Closes the caller's side: the caller hangs up.
  void hangUp();
  const std::string& received() const { return all_; }
  bool lineClosed() const { return closed_; }
  // Appends whatever came (for the soak's own loop) without waiting.
  void takeAvailable();
  // Whether the caller's terminal answers the cursor-position request (it does unless
  // told otherwise).
  void answerCursorQuery(bool on) { answerQuery_ = on; }

  // The exit once the process ends within `seconds` (reaped with wait4).
  std::optional<Exit> waitExit(double seconds);
  // Reaps the process if it has ended, without waiting.
  std::optional<Exit> poll();
  void kill(int sig);
  // Processor time used so far, in seconds (the scheduler's count, nanosecond grain).
  double cpuSoFar() const;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  double startedAt_ = 0;
  std::string all_;
  size_t consumed_ = 0;
  bool closed_ = false;
  bool answerQuery_ = true;
  std::optional<Exit> exit_;
};

// The answer a terminal gives to the cursor-position request.
inline constexpr std::string_view kCursorQuery = "\x1b[6n";
inline constexpr std::string_view kCursorReport = "\x1b[24;80R";

}  // namespace grapplon::bench
