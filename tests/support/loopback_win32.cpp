/*
 * Builds a connected TCP pair inside one thread by listening on loopback, connecting to that
 * listener and accepting, after which the listener is dropped. A setup step or send that fails
 * throws std::runtime_error.
 */
#include "support/loopback_win32.h"

#include <stdexcept>

namespace grapplon::testing {

LoopbackPair::LoopbackPair() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  const SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof a;
  // The port in `a` is still 0, so bind picks a free one; getsockname writes it back into `a` for
  // the connect below.
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    throw std::runtime_error("no loopback listener");
  caller_ = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (caller_ == INVALID_SOCKET || connect(caller_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("no loopback connection");
  // The listener's backlog completes the connection, so the blocking connect has returned before
  // accept is called.
  door_ = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (door_ == INVALID_SOCKET) throw std::runtime_error("loopback connection not accepted");
}

LoopbackPair::~LoopbackPair() {
  closeCaller();
  if (door_ != INVALID_SOCKET) closesocket(door_);
}

void LoopbackPair::closeCaller() {
  if (caller_ == INVALID_SOCKET) return;
  closesocket(caller_);
  // Makes a second call, or the destructor's, do nothing.
  caller_ = INVALID_SOCKET;
}

void LoopbackPair::callerSends(const char* bytes, int size) {
  while (size > 0) {
    // send may take only part of the bytes; the loop goes on with the rest.
    const int n = send(caller_, bytes, size, 0);
    if (n <= 0) throw std::runtime_error("the caller's bytes were not sent");
    bytes += n;
    size -= n;
  }
}

}  // namespace grapplon::testing
