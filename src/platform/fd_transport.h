// What every descriptor-backed caller line shares: reading without blocking (poll, then
// read what is there; the descriptor's own flags are left alone), gathering output into
// few writes (sent on flush, at close, or once a good screenful has gathered), sending
// every byte (waiting out a full buffer), the telnet and UTF-8 layers, and noticing a hang-up
// (EOF, EIO, EPIPE, POLLHUP, SIGHUP/SIGTERM). Subclasses take the line over and give it back.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/telnet_filter.h"
#include "platform/transport.h"

namespace grapplon::platform {

struct LineCoding {
  bool telnet = false;        // remove IAC sequences and fold CR NUL / CR LF; double 255
  bool telnetServer = false;  // also offer WILL ECHO, WILL SGA and binary at open
  bool utf8 = false;          // CP437 out as UTF-8
  bool writeEachPiece = false;  // no gathering: every send is its own write (a baseline to measure against)
};

class FdTransport : public Transport {
 public:
  FdTransport(int inFd, int outFd, LineCoding coding) : inFd_(inFd), outFd_(outFd), coding_(coding) {}

  void purge() override;
  bool waiting() override;
  int read() override;
  void send(std::string_view bytes) override;
  void flush() override;
  bool carrierLost() override;
  WaitHandle waitHandle() const override { return open_ ? inFd_ : kNoWaitHandle; }
  void setHeldOutputWatch(std::function<bool()> giveUp) override { giveUp_ = std::move(giveUp); }
  bool isOpen() const override { return open_; }

 protected:
  // Called by open() of a subclass once the descriptors are ready.
  void startLine();
  // A line-specific test (DCD on a serial line); true when the carrier is gone.
  virtual bool carrierDropped() { return false; }
  void markLost() { lost_ = true; }
  // Waits a few seconds at most for a terminal's output queue to drain, then discards
  // what is left, so that restoring its settings (which waits for the queue) cannot hang
  // on a line the caller holds with XOFF.
  static void drainBriefly(int fd);

  int inFd_;
  int outFd_;
  bool open_ = false;

 private:
  // Reads what the descriptor has without blocking; false when nothing came.
  bool fill();
  void writeAll(std::string_view bytes);

  LineCoding coding_;
  std::function<bool()> giveUp_;
  TelnetFilter telnet_;
  std::string in_;
  size_t inPos_ = 0;
  std::string out_;  // gathered for the caller, already coded for the wire
  bool lost_ = false;
  bool readSomething_ = false;  // the last fill() read bytes (even if telnet ate them all)
};

}  // namespace grapplon::platform
