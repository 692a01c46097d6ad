// The door's context: the display context it writes through, the switches it was
// started with, the configuration's names, and what the door's own files keep for the
// session (the key times the watches count from, the answer loop's and the chat's
// state, each changed by its own file alone). One per run, made in main (or in a test)
// and passed by reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "display/display_context.h"
#include "door/caller_keys.h"
#include "door/switches.h"
#include "platform/environment.h"
#include "platform/node_lock.h"
#include "platform/open_line.h"

namespace grapplon::door {

struct DoorContext;

// The names the configuration file gives (lines 2 to 4), for the messages and the
// drop files that carry them.
struct Configuration {
  std::string BbsName;
  std::string SysopFirstName, SysopLastName, SysopName;
};

// When the last key came: the base of the keyboard time-out and of the sysop's idle
// limit.
struct KeyTimes {
  // secondsOfDay of the last accepted key (either side), set again by every question.
  int32_t lastKeyTime = 0;
  // The steady count at the caller's last byte of any kind.
  double lastCallerKey = 0;
};

// What the answer loop keeps from one call to the next: the caller's escape sequence
// in progress and the code of the last key. Only door/input.cpp changes it.
class AnswerLoopState {
 public:
  uint16_t lastKeyCode() const { return lastKeyCode_; }

 private:
  friend class AnswerLoop;
  CallerKeyFilter callerKeys_;
  uint16_t lastKeyCode_ = 0;
};

// Whether a sysop chat is running. Only the chat (door/sysop_keys.cpp) changes it.
class ChatState {
 public:
  bool running() const { return running_; }

 private:
  friend void sysopChat(DoorContext& ctx);
  bool running_ = false;
};

struct DoorContext {
  DoorContext(platform::Clock& c, platform::LocalConsole& l, platform::Environment& e, std::filesystem::path dir)
      : output(c, l),
        clock(c),
        console(l),
        transport(output.transport),
        session(output.session),
        display(output.display),
        carrierWatchArmed(output.carrierWatchArmed),
        onCarrierLost(output.onCarrierLost),
        env(e),
        startDir(dir),
        gameDir(std::move(dir)) {}
  DoorContext(const DoorContext&) = delete;
  DoorContext& operator=(const DoorContext&) = delete;

  // What every output routine works on; the door passes itself where one is asked for.
  display::DisplayContext output;
  operator display::DisplayContext&() { return output; }
  operator const display::DisplayContext&() const { return output; }
  // Its parts, by the names the door uses at every step.
  platform::Clock& clock;
  platform::LocalConsole& console;
  std::unique_ptr<platform::Transport>& transport;
  session::CallerSession& session;
  display::DisplayState& display;
  bool& carrierWatchArmed;
  std::function<void()>& onCarrierLost;

  platform::Environment& env;
  // The directory the door was started in (the host's working directory): a drop file
  // named on the command line is found from here.
  std::filesystem::path startDir;
  // The game directory: the roster, screen files, scores.fmt, GTHOLD.ERR, the node's
  // lock and monitor socket, and the league's files live here, and the configuration
  // file and the paths in it are found from here. The directory the door was started in,
  // unless /GAMEDIR names another.
  std::filesystem::path gameDir;
  // The command line, as parseCommandLine read it before start-up.
  Switches switches;
  Configuration configuration;

  // Seconds without a key after which the session ends (the game sets 15000).
  int16_t keyboardTimeout = 0;
  KeyTimes keyTimes;
  // False for a line handed over as a descriptor (inherited socket or serial
  // descriptor: closing it would lose it) and for standard input/output (closed, its
  // terminal would echo and turn CR into LF): the idle refresh leaves those open.
  bool lineReopenable = true;
  // The caller's terminal scrolls rows 1-24 only (set once ANSI is known; given back at
  // the end).
  bool callerScrollRegion = false;
  AnswerLoopState answerLoop;
  ChatState chat;
  // The node this session holds (its lock), from start-up to the end of the run; none in
  // a LOCAL session, or when the node could not be had.
  std::unique_ptr<platform::NodeLock> nodeLock;

  // Makes the caller's line the door chose (not yet opened). Empty: the real line of
  // platform::makeCallerLine. Tests put their fake line here.
  std::function<std::unique_ptr<platform::Transport>(const platform::LineRequest&)> makeLine;

  std::filesystem::path file(const std::string& name) const { return gameDir / name; }
};

}  // namespace grapplon::door
