#include "platform/buffered_line.h"

#include "platform/cp437.h"
#include "platform/hangup_signals.h"

namespace grapplon::platform {

namespace {
// Output gathered beyond this goes out at once: a long listing streams, one write a
// screenful or so, rather than all at its end.
constexpr size_t kGatherLimit = 8192;
// A purge reads at most this many blocks (a quarter of a megabyte).
constexpr int kMaxPurgeReads = 64;
}  // namespace

void BufferedLine::startLine() {
  open_ = true;
  lost_ = false;
  out_.clear();
  if (coding_.telnet && coding_.telnetServer) writeNow(TelnetFilter::serverNegotiation());
}

bool BufferedLine::fill() {
  readSomething_ = false;
  if (!open_ || lost_) return false;
  char buf[4096];
  size_t n = 0;
  switch (readNow(buf, sizeof buf, n)) {
    case Got::gone: markLost(); return false;
    case Got::nothing: return false;
    case Got::bytes: break;
  }
  readSomething_ = true;
  if (inPos_ >= in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  size_t before = in_.size();
  if (coding_.telnet)
    telnet_.input(std::string_view(buf, n), in_);
  else
    in_.append(buf, n);
  return in_.size() > before;
}

void BufferedLine::purge() {
  // What has arrived by now, and no more: a line that keeps sending faster than it is
  // read (a flood) would keep the purge going for ever.
  for (int i = 0; i < kMaxPurgeReads && fill(); ++i) {
  }
  in_.clear();
  inPos_ = 0;
}

bool BufferedLine::waiting() {
  if (inPos_ < in_.size()) return true;
  // Several reads may be needed when the telnet layer eats a whole block; when nothing
  // came at all, asking again is no use.
  for (int i = 0; i < 4; ++i) {
    if (fill()) return true;
    if (!readSomething_) return false;
  }
  return false;
}

int BufferedLine::read() {
  if (!waiting()) return -1;
  return static_cast<unsigned char>(in_[inPos_++]);
}

void BufferedLine::send(std::string_view bytes) {
  if (!open_ || lost_) return;
  if (coding_.utf8 || coding_.telnet) {
    std::string out = coding_.utf8 ? cp437ToUtf8(bytes, true) : std::string(bytes);
    out_ += coding_.telnet ? TelnetFilter::escapeOutput(out) : out;
  } else {
    out_.append(bytes);
  }
  if (coding_.writeEachPiece || out_.size() >= kGatherLimit) flush();
}

void BufferedLine::flush() {
  if (out_.empty()) return;
  if (open_ && !lost_) writeNow(out_);
  out_.clear();
}

bool BufferedLine::carrierLost() {
  if (!open_) return false;
  if (hangupSignalled()) lost_ = true;
  if (!lost_ && carrierDropped()) lost_ = true;
  if (!lost_ && inPos_ >= in_.size()) {
    // A hang-up with nothing left to read shows as such (POLLHUP, EOF).
    switch (lookForHangUp()) {
      case Got::gone: lost_ = true; break;
      case Got::bytes: fill(); break;
      case Got::nothing: break;
    }
  }
  return lost_;
}

}  // namespace grapplon::platform
