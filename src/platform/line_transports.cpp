/*
 * Carries a caller's bytes over POSIX descriptors, with one shared way to read, write and look for
 * a hang-up, and an open/close pair for each kind of line. Each open() saves the state it will put
 * back before startLine() runs. Each close() flushes while the descriptor is still usable and
 * restores afterwards, and does nothing on a line that is not open.
 */
#include "platform/line_transports.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hangup_signals.h"

namespace grapplon::platform {

// A poll with no timeout guards the read, so a blocking descriptor cannot stall the door. got is
// set only when bytes is returned.
FdTransport::Got FdTransport::readNow(char* buffer, size_t size, size_t& got) {
  pollfd p{inFd_, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r <= 0) return Got::nothing;
  if (p.revents & (POLLERR | POLLNVAL)) return Got::gone;
  // POLLIN is tested before POLLHUP: bytes sent just before a hang-up are still read, and gone is
  // reported once none are left.
  if (!(p.revents & POLLIN)) return (p.revents & POLLHUP) ? Got::gone : Got::nothing;
  ssize_t n = ::read(inFd_, buffer, size);
  if (n == 0) return Got::gone;  // the other end has gone
  if (n < 0) return errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK ? Got::gone : Got::nothing;
  got = static_cast<size_t>(n);
  return Got::bytes;
}

void FdTransport::writeNow(std::string_view bytes) {
  if (bytes.empty() || lost()) return;
  // Each write is made without blocking, whatever the descriptor's own mode (which is
  // shared with the BBS and given back as it was): a line that holds output back is
  // waited on in poll, one second at a time, asking the door whether to give up.
  const int flags = ::fcntl(outFd_, F_GETFL);
  // True only when this call switched the mode, so a descriptor that was already non-blocking is
  // left alone at the end.
  const bool madeNonBlocking =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(outFd_, F_SETFL, flags | O_NONBLOCK) == 0;
  while (!bytes.empty() && !lost()) {
    ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only part: if 4 of 10 bytes go, the next pass sends the other 6.
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // The interrupting signal may be the hang-up itself; after any other the write is simply tried
    // again.
    if (n < 0 && errno == EINTR) {
      if (hangupSignalled()) markLost();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (hangupSignalled()) {
        markLost();
        break;
      }
      if (heldOutputGivenUp()) break;  // the rest is dropped: the session is over
      pollfd p{outFd_, POLLOUT, 0};
      if (::poll(&p, 1, 1000) < 0 && errno != EINTR) markLost();
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) markLost();
      continue;
    }
    markLost();  // EPIPE, EIO, ...
  }
  if (madeNonBlocking) ::fcntl(outFd_, F_SETFL, flags);
}

// Only polls and takes no bytes, so waiting input stays for readNow, even when a hang-up is
// reported with it.
FdTransport::Got FdTransport::lookForHangUp() {
  pollfd p{inFd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return Got::nothing;
  if (p.revents & (POLLERR | POLLNVAL)) return Got::gone;
  if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) return Got::gone;
  return (p.revents & POLLIN) ? Got::bytes : Got::nothing;
}

void FdTransport::drainBriefly(int fd) {
  constexpr int kTries = 30, kStepMs = 100;  // three seconds at most
  for (int i = 0; i < kTries; ++i) {
    int queued = 0;
    // A descriptor that cannot report its queue also returns here, with nothing discarded.
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
    if (hangupSignalled()) break;
    ::poll(nullptr, 0, kStepMs);
  }
  ::tcflush(fd, TCOFLUSH);
}


namespace {
// With ISIG and ICANON off, Ctrl-C arrives as byte 3 at once instead of raising a signal or
// waiting for Enter.
void makeRaw(termios& t, bool input, bool output) {
  if (input) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  if (output) t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
}
}  // namespace

bool StdioTransport::open() {
  if (open_) return true;
  if (::isatty(inFd_) && ::tcgetattr(inFd_, &savedIn_) == 0) {
    termios t = savedIn_;
    makeRaw(t, true, ::isatty(outFd_) != 0);
    if (::tcsetattr(inFd_, TCSANOW, &t) == 0) rawIn_ = true;
  }
  // Reached when input is a pipe or file but output is a terminal; otherwise the settings saved
  // from the input serve for both.
  if (::isatty(outFd_) && !::isatty(inFd_) && ::tcgetattr(outFd_, &savedOut_) == 0) {
    termios t = savedOut_;
    makeRaw(t, false, true);
    if (::tcsetattr(outFd_, TCSANOW, &t) == 0) rawOut_ = true;
  }
  startLine();
  return true;
}

void StdioTransport::close() {
  if (!open_) return;
  flush();
  // Must come before the restore, since TCSADRAIN waits for the output queue without a limit.
  if (rawIn_ || rawOut_) drainBriefly(outFd_);
  if (rawIn_) ::tcsetattr(inFd_, TCSADRAIN, &savedIn_);
  if (rawOut_) ::tcsetattr(outFd_, TCSADRAIN, &savedOut_);
  rawIn_ = rawOut_ = false;
  open_ = false;
}

bool SocketTransport::open() {
  if (open_) return true;
  if (inFd_ < 0) return false;
  savedFlags_ = ::fcntl(inFd_, F_GETFL);
  if (savedFlags_ < 0) return false;
  ::fcntl(inFd_, F_SETFD, FD_CLOEXEC);  // a sysop shell must not inherit the caller
  startLine();
  return true;
}

void SocketTransport::close() {
  if (!open_) return;
  flush();
  open_ = false;
  if (savedFlags_ >= 0) ::fcntl(inFd_, F_SETFL, savedFlags_);
  ::close(inFd_);
  // With -1 here a later open() fails instead of using a number the system may have given to
  // another file.
  inFd_ = outFd_ = -1;
}

bool SerialTransport::open() {
  if (open_) return true;
  if (ownsFd_) {
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the device from
    // becoming the door's controlling terminal.
    int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Blocking writes from here on; reads poll first anyway.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    inFd_ = outFd_ = fd;
  } else if (inFd_ < 0) {
    return false;
  }
  if (::tcgetattr(inFd_, &saved_) == 0) {
    haveSaved_ = true;
    termios t = saved_;
    makeRaw(t, true, true);
    // makeRaw has just cleared IXON, so flow control must be set after it.
    t.c_iflag |= IXON | IXOFF;
    t.c_cflag |= CRTSCTS | CREAD;
    // With CLOCAL off the driver heeds the modem lines, so a lost carrier hangs up the terminal.
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    ::tcsetattr(inFd_, TCSANOW, &t);
  }
  int status = 0;
  // A device that cannot report modem lines is not watched, or it would seem to have lost a
  // carrier it never had.
  watchDcd_ = ::ioctl(inFd_, TIOCMGET, &status) == 0;
  startLine();
  return true;
}

bool SerialTransport::carrierDropped() {
  if (!watchDcd_) return false;
  int status = 0;
  if (::ioctl(inFd_, TIOCMGET, &status) != 0) return false;
  return (status & TIOCM_CD) == 0;
}

void SerialTransport::close() {
  if (!open_) return;
  flush();
  open_ = false;
  if (haveSaved_) {
    drainBriefly(inFd_);
    ::tcsetattr(inFd_, TCSADRAIN, &saved_);
  }
  haveSaved_ = false;
  // An inherited descriptor stays open for its owner; only a device opened here by path is closed,
  // and that one can be opened again.
  if (ownsFd_) ::close(inFd_);
  inFd_ = outFd_ = -1;
}

}  // namespace grapplon::platform
