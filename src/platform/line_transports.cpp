/*
 * Puts each kind of caller line into the state the door needs and gives it back afterwards. Each
 * open saves the old settings before changing anything and ends with startLine; each close flushes
 * first, while the line is still as the door set it, and restores after that. The open_ flag makes
 * a repeated close harmless, which matters because the destructors call close too.
 */
#include "platform/line_transports.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace grapplon::platform {

namespace {
// Input and output are separate choices because the two standard descriptors need not both be
// terminals. VMIN 1 with VTIME 0 makes a read wait for at least one byte.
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
  // Needed only when input is not a terminal; otherwise the settings applied above already cover
  // output.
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
  if (rawIn_ || rawOut_) drainBriefly(outFd_);
  if (rawIn_) ::tcsetattr(inFd_, TCSADRAIN, &savedIn_);
  if (rawOut_) ::tcsetattr(outFd_, TCSADRAIN, &savedOut_);
  rawIn_ = rawOut_ = false;
  open_ = false;
}

bool SocketTransport::open() {
  if (open_) return true;
  if (inFd_ < 0) return false;
  // Also serves as a test that the inherited number is an open descriptor.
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
  // Status flags are shared with the BBS's copy of the descriptor, so they must be put back before
  // this one closes.
  if (savedFlags_ >= 0) ::fcntl(inFd_, F_SETFL, savedFlags_);
  ::close(inFd_);
  inFd_ = outFd_ = -1;
}

bool SerialTransport::open() {
  if (open_) return true;
  if (ownsFd_) {
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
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
    // makeRaw has just cleared IXON, so this must come after it.
    t.c_iflag |= IXON | IXOFF;
    t.c_cflag |= CRTSCTS | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    ::tcsetattr(inFd_, TCSANOW, &t);
  }
  int status = 0;
  // A device that cannot report modem lines fails here, and its carrier is then not watched.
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
  if (ownsFd_) ::close(inFd_);
  inFd_ = outFd_ = -1;
}

}  // namespace grapplon::platform
