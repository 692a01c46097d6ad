// Which caller line a run uses, and making it. The door decides from its switches and
// the drop file; this only builds the transport (not yet opened).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/buffered_line.h"
#include "platform/transport.h"

namespace grapplon::platform {

struct LineRequest {
  // unusable: the drop file names a line the door must not take (`problem` says why).
  // connect: a TCP connection the door makes to `port` on 127.0.0.1.
  enum class Kind { none, stdio, socket, serialDevice, serialFd, connect, unusable };
  Kind kind = Kind::none;
  int fd = -1;            // socket or serial descriptor
  int port = 0;           // for connect
  std::string device;     // serial device path
  LineCoding coding;      // telnet / telnet server / UTF-8
  std::string problem;    // for unusable: what the descriptor is and why it is refused
};

// What an inherited descriptor is, from fstat. `standardIo`: descriptor 0 or 1, or any
// descriptor open on the same file as the door's own standard input or output.
enum class HandleKind { closed, standardIo, socket, terminal, regularFile, directory, fifo, other };
HandleKind handleKind(int fd);
// "a regular file", "a pipe or FIFO", ... for messages.
const char* handleKindName(HandleKind kind);
// True when `fd` is open on the same file (terminal, socket, pipe) as descriptor 0 or 1.
bool sharesStandardIo(int fd);

std::unique_ptr<Transport> makeCallerLine(const LineRequest& request);
// Port N is /dev/ttyS<N-1> unless the environment variable COM<N> names a device.
std::string serialDeviceFor(int port, const Environment& env);
// How long a connection to the host's port may take. On loopback a host that listens
// accepts at once; one that does not answer has its SYN retried by the system after 1 and
// 3 seconds (and then for two minutes): five seconds give it those two chances, and a
// caller whose host never takes the connection hears of it within them.
inline constexpr double kConnectSeconds = 5;
// A TCP connection to `port` on 127.0.0.1 (never anywhere else), or -1 when it cannot be
// made within kConnectSeconds or a hang-up comes first.
int connectToLoopback(int port);
// True when `fd` is an open descriptor of this process.
bool descriptorIsOpen(int fd);
// The device a serial descriptor is open on ("/dev/ttyS0"), or "descriptor N".
std::string deviceNameOf(int fd);
// Writes `text` to standard output when that is a terminal, and another one than the
// file `lineFd` is open on; true when it did. Nothing else is ever written there by it.
bool tellOtherTerminal(std::string_view text, int lineFd);

}  // namespace grapplon::platform
