// Which caller line a run uses, and making it. The door decides from its switches and
// the drop file; this only builds the transport (not yet opened).
#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/fd_transport.h"
#include "platform/transport.h"

namespace grapplon::platform {

struct LineRequest {
  enum class Kind { none, stdio, socket, serialDevice, serialFd };
  Kind kind = Kind::none;
  int fd = -1;            // socket or serial descriptor
  std::string device;     // serial device path
  LineCoding coding;      // telnet / telnet server / UTF-8
};

std::unique_ptr<Transport> makeCallerLine(const LineRequest& request);
// Port N is /dev/ttyS<N-1> unless the environment variable COM<N> names a device.
std::string serialDeviceFor(int port, const Environment& env);
// True when `fd` is an open descriptor of this process.
bool descriptorIsOpen(int fd);

}  // namespace grapplon::platform
