#include "platform/open_line.h"

#include <fcntl.h>

#include "platform/line_transports.h"

namespace grapplon::platform {

std::unique_ptr<Transport> makeCallerLine(const LineRequest& r) {
  switch (r.kind) {
    case LineRequest::Kind::stdio: return std::make_unique<StdioTransport>(r.coding);
    case LineRequest::Kind::socket: return std::make_unique<SocketTransport>(r.fd, r.coding);
    case LineRequest::Kind::serialDevice: return std::make_unique<SerialTransport>(r.device);
    case LineRequest::Kind::serialFd: return std::make_unique<SerialTransport>(r.fd);
    case LineRequest::Kind::none: break;
  }
  return std::make_unique<NullTransport>();
}

std::string serialDeviceFor(int port, const Environment& env) {
  if (auto named = env.get("COM" + std::to_string(port)); named && !named->empty()) return *named;
  return "/dev/ttyS" + std::to_string(port > 0 ? port - 1 : 0);
}

bool descriptorIsOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

}  // namespace grapplon::platform
