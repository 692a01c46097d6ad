#include "platform/fd_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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

void FdTransport::startLine() {
  open_ = true;
  lost_ = false;
  out_.clear();
  if (coding_.telnet && coding_.telnetServer) writeAll(TelnetFilter::serverNegotiation());
}

bool FdTransport::fill() {
  readSomething_ = false;
  if (!open_ || lost_) return false;
  pollfd p{inFd_, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) {
    markLost();
    return false;
  }
  if (!(p.revents & POLLIN)) {
    if (p.revents & POLLHUP) markLost();
    return false;
  }
  char buf[4096];
  ssize_t n = ::read(inFd_, buf, sizeof buf);
  if (n == 0) {
    markLost();  // the other end has gone
    return false;
  }
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) markLost();
    return false;
  }
  readSomething_ = true;
  if (inPos_ >= in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  size_t before = in_.size();
  if (coding_.telnet)
    telnet_.input(std::string_view(buf, static_cast<size_t>(n)), in_);
  else
    in_.append(buf, static_cast<size_t>(n));
  return in_.size() > before;
}

void FdTransport::purge() {
  // What has arrived by now, and no more: a line that keeps sending faster than it is
  // read (a flood) would keep the purge going for ever.
  for (int i = 0; i < kMaxPurgeReads && fill(); ++i) {
  }
  in_.clear();
  inPos_ = 0;
}

bool FdTransport::waiting() {
  if (inPos_ < in_.size()) return true;
  // Several reads may be needed when the telnet layer eats a whole block; when nothing
  // came at all, asking again is no use.
  for (int i = 0; i < 4; ++i) {
    if (fill()) return true;
    if (!readSomething_) return false;
  }
  return false;
}

int FdTransport::read() {
  if (!waiting()) return -1;
  return static_cast<unsigned char>(in_[inPos_++]);
}

void FdTransport::writeAll(std::string_view bytes) {
  if (bytes.empty() || lost_) return;
  // Each write is made without blocking, whatever the descriptor's own mode (which is
  // shared with the BBS and given back as it was): a line that holds output back is
  // waited on in poll, one second at a time, asking the door whether to give up.
  const int flags = ::fcntl(outFd_, F_GETFL);
  const bool madeNonBlocking =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(outFd_, F_SETFL, flags | O_NONBLOCK) == 0;
  while (!bytes.empty() && !lost_) {
    ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (hangupSignalled()) markLost();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (hangupSignalled()) {
        markLost();
        break;
      }
      if (giveUp_ && giveUp_()) break;  // the rest is dropped: the session is over
      pollfd p{outFd_, POLLOUT, 0};
      if (::poll(&p, 1, 1000) < 0 && errno != EINTR) markLost();
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) markLost();
      continue;
    }
    markLost();  // EPIPE, EIO, ...
  }
  if (madeNonBlocking) ::fcntl(outFd_, F_SETFL, flags);
}

void FdTransport::drainBriefly(int fd) {
  constexpr int kTries = 30, kStepMs = 100;  // three seconds at most
  for (int i = 0; i < kTries; ++i) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
    if (hangupSignalled()) break;
    ::poll(nullptr, 0, kStepMs);
  }
  ::tcflush(fd, TCOFLUSH);
}

void FdTransport::send(std::string_view bytes) {
  if (!open_ || lost_) return;
  if (coding_.utf8 || coding_.telnet) {
    std::string out = coding_.utf8 ? cp437ToUtf8(bytes, true) : std::string(bytes);
    out_ += coding_.telnet ? TelnetFilter::escapeOutput(out) : out;
  } else {
    out_.append(bytes);
  }
  if (coding_.writeEachPiece || out_.size() >= kGatherLimit) flush();
}

void FdTransport::flush() {
  if (out_.empty()) return;
  if (open_ && !lost_) writeAll(out_);
  out_.clear();
}

bool FdTransport::carrierLost() {
  if (!open_) return false;
  if (hangupSignalled()) lost_ = true;
  if (!lost_ && carrierDropped()) lost_ = true;
  if (!lost_ && inPos_ >= in_.size()) {
    // A hang-up with nothing left to read shows as POLLHUP or EOF.
    pollfd p{inFd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      if (p.revents & (POLLERR | POLLNVAL)) lost_ = true;
      else if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) lost_ = true;
      else if (p.revents & POLLIN) fill();
    }
  }
  return lost_;
}

}  // namespace grapplon::platform
