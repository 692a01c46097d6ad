// A connected pair of TCP sockets on 127.0.0.1, for the Windows tests of the wait and the
// caller's lines (Windows has no socketpair): one end for the door, one for the caller.
#pragma once

#include <winsock2.h>

namespace grapplon::testing {

class LoopbackPair {
 public:
  // Starts Winsock when it is not yet; the ends are blocking sockets made as socket()
  // makes them (overlapped, so that receive time-outs work), not inheritable.
  LoopbackPair();
  ~LoopbackPair();
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  SOCKET door() const { return door_; }
  SOCKET caller() const { return caller_; }
  // The caller hangs up.
  void closeCaller();
  // The caller's bytes, all sent.
  void callerSends(const char* bytes, int size);

 private:
  SOCKET door_ = INVALID_SOCKET;
  SOCKET caller_ = INVALID_SOCKET;
};

}  // namespace grapplon::testing
