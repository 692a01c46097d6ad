// The caller's lines on Windows: a socket inherited from the BBS (DOOR32.SYS comm type
// 2) or made by the door (/CONNECT), a COM port, and the door's standard input/output.
// Each gives the line back as it found it when closed. The buffering and the telnet and
// UTF-8 layers are the buffered line's.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/buffered_line.h"

namespace grapplon::platform {

// Starts Winsock for the process (again: each call counts one more user, and none is
// ever ended, since the last WSACleanup would close every socket of the process, the
// caller's among them). False when Winsock cannot start.
bool startWinsock();

// A socket handle. A handle inherited through CreateProcess may be one that Winsock of
// this process does not know as a socket (Wine: getsockopt and send fail with
// WSAENOTSOCK, while recv works): the line then makes a socket of its own of it
// (WSADuplicateSocketW to this process, WSASocketW from that) and closes the inherited
// handle; a handle that getsockopt takes is used as it is. The socket is read and written
// without blocking for the session and made blocking again when it is given back (a BBS
// hands its doors blocking sockets); it is never shut down, and close() closes only the
// door's own handle, so the BBS keeps its caller.
class SocketTransport final : public BufferedLine {
 public:
  SocketTransport(intptr_t handle, LineCoding coding);
  ~SocketTransport() override;
  bool open() override;
  void close() override;
  WaitHandle waitHandle() const override { return open_ ? static_cast<WaitHandle>(socket_) : kNoWaitHandle; }
  // True when open() had to make the socket its own (for tests and the log).
  bool recreated() const { return recreated_; }

 protected:
  Got readNow(char* buffer, size_t size, size_t& got) override;
  void writeNow(std::string_view bytes) override;
  Got lookForHangUp() override;

 private:
  intptr_t given_;
  SOCKET socket_ = INVALID_SOCKET;
  bool recreated_ = false;
};

// A COM port: a device the door opens (\\.\COMn), or a handle the BBS passed, opened
// again for overlapped I/O. Binary, the speed left as the BBS set it, RTS/CTS and
// XON/XOFF on, carrier detect (DCD) watched; the settings are restored at close. A wait
// watches an event set when a byte arrives or the carrier changes.
class SerialTransport final : public BufferedLine {
 public:
  explicit SerialTransport(std::string device);
  explicit SerialTransport(intptr_t handle);
  ~SerialTransport() override;
  bool open() override;
  void close() override;
  WaitHandle waitHandle() const override { return open_ ? reinterpret_cast<WaitHandle>(arrived_) : kNoWaitHandle; }

 protected:
  Got readNow(char* buffer, size_t size, size_t& got) override;
  void writeNow(std::string_view bytes) override;
  Got lookForHangUp() override;
  bool carrierDropped() override;

 private:
  // Asks for the event of the next byte or carrier change, when none is asked for yet.
  void watchForInput();

  std::string device_;
  intptr_t given_ = -1;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE arrived_ = nullptr;  // the comm event's, manual reset
  HANDLE written_ = nullptr;  // the writes', manual reset
  HANDLE readDone_ = nullptr;  // the reads', manual reset
  OVERLAPPED commWait_{};
  DWORD commEvents_ = 0;
  bool commWaitPending_ = false;
  bool haveSaved_ = false;
  bool watchDcd_ = false;
  DCB savedState_{};
  COMMTIMEOUTS savedTimeouts_{};
};

// The door's standard input and output. A console is put in raw mode (no echo, no line
// editing, terminal sequences both ways, code page 437 out) and restored at close; a pipe
// or file on standard input is read by a thread of the line's own, which sets an event
// a wait watches whenever bytes (or the end) have come.
class StdioTransport final : public BufferedLine {
 public:
  explicit StdioTransport(LineCoding coding);
  ~StdioTransport() override;
  bool open() override;
  void close() override;
  WaitHandle waitHandle() const override;

  struct Reader;  // the reading thread's state, shared with it

 protected:
  Got readNow(char* buffer, size_t size, size_t& got) override;
  void writeNow(std::string_view bytes) override;
  Got lookForHangUp() override;

 private:
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  bool consoleIn_ = false, consoleOut_ = false;
  DWORD savedInMode_ = 0, savedOutMode_ = 0;
  UINT savedOutputCodePage_ = 0;
  std::shared_ptr<Reader> reader_;
};

}  // namespace grapplon::platform
