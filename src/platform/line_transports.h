// The three real kinds of caller line on POSIX systems: the door's standard input/output
// (a BBS's pseudo-terminal, or a socat/inetd listener), a socket inherited from the BBS,
// and a serial device. Each gives the line back as it found it when closed. The
// buffering and the telnet and UTF-8 layers are the buffered line's.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/buffered_line.h"

namespace grapplon::platform {

// What the three share: reading without blocking (poll, then read what is there; the
// descriptor's own flags are left alone), sending every byte (waiting out a full
// buffer), and noticing a hang-up (EOF, EIO, EPIPE, POLLHUP, SIGHUP/SIGTERM). Subclasses
// take the line over and give it back.
class FdTransport : public BufferedLine {
 public:
  FdTransport(int inFd, int outFd, LineCoding coding) : BufferedLine(coding), inFd_(inFd), outFd_(outFd) {}

  WaitHandle waitHandle() const override { return open_ ? inFd_ : kNoWaitHandle; }

 protected:
  Got readNow(char* buffer, size_t size, size_t& got) override;
  void writeNow(std::string_view bytes) override;
  Got lookForHangUp() override;
  // Waits a few seconds at most for a terminal's output queue to drain, then discards
  // what is left, so that restoring its settings (which waits for the queue) cannot hang
  // on a line the caller holds with XOFF.
  static void drainBriefly(int fd);

  int inFd_;
  int outFd_;
};

// Standard input and output. A terminal is put in raw mode (no echo, no line editing, no
// output processing) and restored at close.
class StdioTransport final : public FdTransport {
 public:
  explicit StdioTransport(LineCoding coding) : FdTransport(0, 1, coding) {}
  ~StdioTransport() override { close(); }
  bool open() override;
  void close() override;

 private:
  bool rawIn_ = false, rawOut_ = false;
  termios savedIn_{}, savedOut_{};
};

// A socket descriptor inherited from the BBS (DOOR32.SYS). Its blocking mode is never
// changed (reads use poll first), it is never shut down, and close() closes only the
// door's own descriptor, so the BBS keeps its caller.
class SocketTransport final : public FdTransport {
 public:
  SocketTransport(int fd, LineCoding coding) : FdTransport(fd, fd, coding) {}
  ~SocketTransport() override { close(); }
  bool open() override;
  void close() override;

 private:
  int savedFlags_ = -1;
};

// A serial line: a device path (opened here) or an inherited descriptor. Raw mode, the
// speed left as the BBS set it, RTS/CTS and XON/XOFF on, carrier detect watched; the
// settings are restored at close.
class SerialTransport final : public FdTransport {
 public:
  explicit SerialTransport(std::string device) : FdTransport(-1, -1, {}), device_(std::move(device)) {}
  explicit SerialTransport(int fd) : FdTransport(fd, fd, {}), ownsFd_(false) {}
  ~SerialTransport() override { close(); }
  bool open() override;
  void close() override;

 protected:
  bool carrierDropped() override;

 private:
  std::string device_;
  bool ownsFd_ = true;
  bool haveSaved_ = false;
  bool watchDcd_ = false;
  termios saved_{};
};

}  // namespace grapplon::platform
