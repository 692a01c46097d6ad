// The caller's line, whatever carries it: a serial device, an inherited socket, the
// door's standard input/output, or a test double. These are the serial operations the
// door relies on: open, purge, waiting, read, send, carrier lost, close.
#pragma once

#include <functional>
#include <string_view>

#include "platform/wait.h"

namespace grapplon::platform {

class Transport {
 public:
  virtual ~Transport() = default;
  // Takes the line over. False when it cannot be opened.
  virtual bool open() = 0;
  // Discards every received byte not yet read.
  virtual void purge() = 0;
  // True when at least one received byte can be read now. Notes a hang-up it sees.
  virtual bool waiting() = 0;
  // The next received byte, or -1 when none is waiting; never blocks.
  virtual int read() = 0;
  // Takes bytes for the caller, in order. A line may gather them and send them in few
  // writes; flush() sends whatever it holds. Sending waits out flow control, stops early
  // and marks the carrier lost when the line is gone. Does nothing when not open.
  virtual void send(std::string_view bytes) = 0;
  // Sends everything gathered so far before returning. close() flushes too.
  virtual void flush() {}
  // True once a hang-up has been seen (EOF, EIO, POLLHUP, EPIPE, DCD low, SIGHUP).
  virtual bool carrierLost() = 0;
  // Gives the line back as it was found.
  virtual void close() = 0;
  // The handle a wait watches for the line's input and its hang-up, or kNoWaitHandle.
  virtual WaitHandle waitHandle() const { return kNoWaitHandle; }
  // While the line holds output back (the caller sent XOFF, a socket's buffer is full),
  // send() asks `giveUp` about once a second whether to stop waiting: true drops what
  // is left of that output, so that the session's own watches (time limit, idle limit,
  // hang-up) go on and the session can end on time. Empty: wait as long as it takes.
  virtual void setHeldOutputWatch(std::function<bool()> giveUp) { (void)giveUp; }
  virtual bool isOpen() const = 0;
};

// The line of a local session: nothing goes anywhere, nothing ever arrives.
class NullTransport final : public Transport {
 public:
  bool open() override { return open_ = true; }
  void purge() override {}
  bool waiting() override { return false; }
  int read() override { return -1; }
  void send(std::string_view) override {}
  bool carrierLost() override { return false; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }

 private:
  bool open_ = false;
};

}  // namespace grapplon::platform
