// What every real caller line shares, whatever carries its bytes: reading without
// blocking (take what the line has, then hand it out byte by byte), gathering output
// into few writes (sent on flush, at close, or once a good screenful has gathered), the
// telnet and UTF-8 layers, and noticing a hang-up. A line of each system (line_transports.h
// on POSIX, line_transports_win32.h on Windows) says how its bytes come and go.
#pragma once

#include <cstddef>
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

class BufferedLine : public Transport {
 public:
  explicit BufferedLine(LineCoding coding) : coding_(coding) {}

  void purge() override;
  bool waiting() override;
  int read() override;
  void send(std::string_view bytes) override;
  void flush() override;
  bool carrierLost() override;
  void setHeldOutputWatch(std::function<bool()> giveUp) override { giveUp_ = std::move(giveUp); }
  bool isOpen() const override { return open_; }

 protected:
  // What a look at the line found.
  enum class Got { bytes, nothing, gone };
  // Reads what the line has now into `buffer`, without blocking: bytes (their number in
  // `got`), nothing yet, or the line gone (end of file, the other end closed, an error).
  virtual Got readNow(char* buffer, size_t size, size_t& got) = 0;
  // Sends every byte of `bytes`, waiting out a line that holds output back; asks
  // heldOutputGivenUp() about once a second while it waits, and stops when it says so.
  // Marks the line lost when it is gone.
  virtual void writeNow(std::string_view bytes) = 0;
  // Whether the line has hung up with nothing left to read, without reading: gone,
  // bytes waiting (they are read, and may show the hang-up), or neither.
  virtual Got lookForHangUp() = 0;
  // A line-specific test (DCD on a serial line); true when the carrier is gone.
  virtual bool carrierDropped() { return false; }

  // Called by open() of a line once it is ready.
  void startLine();
  void markLost() { lost_ = true; }
  bool lost() const { return lost_; }
  // True when the door no longer waits for a line that holds output back: what is left
  // of that output is dropped.
  bool heldOutputGivenUp() const { return giveUp_ && giveUp_(); }

  bool open_ = false;

 private:
  // Takes what the line has; false when no byte for the caller came of it.
  bool fill();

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
