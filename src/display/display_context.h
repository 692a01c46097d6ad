// What every output routine works on: the clock, the local console, the caller's line,
// the caller session and the display state (the tracked caller cursor and friends).
// The door's context holds one; nothing here is global.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/lean_line.h"
#include "platform/clock.h"
#include "platform/colours.h"
#include "platform/local_console.h"
#include "platform/transport.h"
#include "session/caller_session.h"

namespace grapplon::display {

struct DisplayState {
  // Where the caller's cursor stands: rows 1-23, columns 1-80.
  int16_t cursorRow = 1;
  int16_t cursorCol = 1;
  // The help block is in rows 24-25 instead of the status block.
  bool helpLineShown = false;
  // Set while the carrier watch's handler runs, so output it makes cannot start it again.
  bool takingCarrierSignal = false;
  // A plain (non-ANSI) caller cannot be positioned: the column its cursor really stands
  // in (from what was sent), and the row of the last positioned text. A text placed on
  // another row starts on a line of its own.
  int plainColumn = 1;
  int plainRow = 0;
};

struct DisplayContext {
  DisplayContext(platform::Clock& c, platform::LocalConsole& l)
      : clock(c), console(l), transport(std::make_unique<platform::NullTransport>()) {}
  DisplayContext(const DisplayContext&) = delete;
  DisplayContext& operator=(const DisplayContext&) = delete;

  platform::Clock& clock;
  platform::LocalConsole& console;
  // The caller's line; a NullTransport until the door opens the real one.
  std::unique_ptr<platform::Transport> transport;
  session::CallerSession session;
  DisplayState display;
  // While armed, a hang-up seen on the line leads to onCarrierLost at the next step
  // (the door's carrierLost, which ends the session and does not return).
  bool carrierWatchArmed = false;
  std::function<void()> onCarrierLost;
  // The lean line an ANSI caller's output passes through (chooseLeanLine); none: the
  // caller gets the door's stream exactly as it is made.
  std::unique_ptr<LeanLine> lean;
};

}  // namespace grapplon::display
