#include "platform/line_transports_win32.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/cp437.h"
#include "platform/hangup_signals.h"
#include "platform/system_calls.h"

namespace grapplon::platform {

namespace {

bool knownToWinsock(SOCKET s) {
  int type = 0;
  int size = sizeof type;
  return ::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}

bool validHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace

bool startWinsock() {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// --- the socket ---------------------------------------------------------------------

SocketTransport::SocketTransport(intptr_t handle, LineCoding coding) : BufferedLine(coding), given_(handle) {}

SocketTransport::~SocketTransport() { close(); }

bool SocketTransport::open() {
  if (open_) return true;
  if (given_ == -1 || given_ == 0) return false;
  if (!startWinsock()) return false;
  SOCKET s = static_cast<SOCKET>(given_);
  if (knownToWinsock(s)) {
    // A sysop shell must not inherit the caller.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  } else {
    WSAPROTOCOL_INFOW info{};
    if (::WSADuplicateSocketW(s, ::GetCurrentProcessId(), &info) != 0) return false;
    const SOCKET own = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (own == INVALID_SOCKET) return false;
    ::CloseHandle(reinterpret_cast<HANDLE>(s));
    s = own;
    recreated_ = true;
  }
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  socket_ = s;
  given_ = -1;
  startLine();
  return true;
}

void SocketTransport::close() {
  if (!open_) return;
  flush();
  open_ = false;
  ::WSAEventSelect(socket_, nullptr, 0);
  u_long blocking = 0;
  ::ioctlsocket(socket_, FIONBIO, &blocking);
  ::closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

BufferedLine::Got SocketTransport::readNow(char* buffer, size_t size, size_t& got) {
  const int n = ::recv(socket_, buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
  if (n > 0) {
    got = static_cast<size_t>(n);
    return Got::bytes;
  }
  if (n == 0) return Got::gone;  // the caller has gone
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS ? Got::nothing : Got::gone;
}

void SocketTransport::writeNow(std::string_view bytes) {
  if (bytes.empty() || lost()) return;
  // A socket whose buffer is full is waited on one second at a time, asking the door
  // whether to give up.
  while (!bytes.empty() && !lost()) {
    const int n = ::send(socket_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX)), 0);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    const int error = ::WSAGetLastError();
    if (error == WSAEINTR) continue;
    if (error != WSAEWOULDBLOCK && error != WSAENOBUFS) {
      markLost();
      break;
    }
    if (hangupSignalled()) {
      markLost();
      break;
    }
    if (heldOutputGivenUp()) break;  // the rest is dropped: the session is over
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket_, &writable);
    FD_SET(socket_, &failed);
    timeval second{1, 0};
    if (::select(0, nullptr, &writable, &failed, &second) == SOCKET_ERROR || FD_ISSET(socket_, &failed)) markLost();
  }
}

BufferedLine::Got SocketTransport::lookForHangUp() {
  fd_set readable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&failed);
  FD_SET(socket_, &readable);
  FD_SET(socket_, &failed);
  timeval now{0, 0};
  const int ready = ::select(0, &readable, nullptr, &failed, &now);
  if (ready == SOCKET_ERROR || (ready > 0 && FD_ISSET(socket_, &failed))) return Got::gone;
  return ready > 0 ? Got::bytes : Got::nothing;  // readable: a read shows whether it is the end
}

// --- the COM port -------------------------------------------------------------------

SerialTransport::SerialTransport(std::string device) : BufferedLine({}), device_(std::move(device)) {}
SerialTransport::SerialTransport(intptr_t handle) : BufferedLine({}), given_(handle) {}

SerialTransport::~SerialTransport() { close(); }

bool SerialTransport::open() {
  if (open_) return true;
  if (!device_.empty())
    port_ = ::CreateFileW(utf16(device_.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
  else if (given_ != -1)
    port_ = ::ReOpenFile(reinterpret_cast<HANDLE>(given_), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_OVERLAPPED);
  if (!validHandle(port_)) {
    port_ = INVALID_HANDLE_VALUE;
    return false;
  }
  arrived_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  written_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  readDone_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  savedState_.DCBlength = sizeof savedState_;
  if (::GetCommState(port_, &savedState_) && ::GetCommTimeouts(port_, &savedTimeouts_)) {
    haveSaved_ = true;
    DCB state = savedState_;  // speed, data bits and parity as the BBS set them
    state.fBinary = TRUE;
    state.fOutxCtsFlow = TRUE;
    state.fRtsControl = RTS_CONTROL_HANDSHAKE;
    state.fOutX = TRUE;
    state.fInX = TRUE;
    state.XonChar = 0x11;
    state.XoffChar = 0x13;
    state.fDsrSensitivity = FALSE;
    state.fNull = FALSE;
    state.fAbortOnError = FALSE;
    ::SetCommState(port_, &state);
    // A read returns at once with what has come; a write waits until it is all sent.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    ::SetCommTimeouts(port_, &timeouts);
  }
  DWORD status = 0;
  watchDcd_ = ::GetCommModemStatus(port_, &status) != 0;
  // A port without modem lines (a virtual one, an adapter without them) cannot wait for
  // the carrier: asked to, its waits fail at once. It waits for bytes alone.
  ::SetCommMask(port_, watchDcd_ ? EV_RXCHAR | EV_RLSD : EV_RXCHAR);
  startLine();
  watchForInput();  // the line's handle says so from the first byte on
  return true;
}

void SerialTransport::watchForInput() {
  if (!commWaitPending_) {
    ::ResetEvent(arrived_);
    commWait_ = OVERLAPPED{};
    commWait_.hEvent = arrived_;
    if (::WaitCommEvent(port_, &commEvents_, &commWait_)) {
      ::SetEvent(arrived_);  // it has happened already
      return;
    }
    if (::GetLastError() != ERROR_IO_PENDING) {
      markLost();
      ::SetEvent(arrived_);  // the next step takes the loss
      return;
    }
    commWaitPending_ = true;
  } else if (!HasOverlappedIoCompleted(&commWait_)) {
    ::ResetEvent(arrived_);  // set by the look below, the bytes since read
    if (HasOverlappedIoCompleted(&commWait_)) ::SetEvent(arrived_);
  }
  // Bytes that came before the wait began are no event of it: the queue is looked at
  // once it has.
  DWORD errors = 0;
  COMSTAT state{};
  if (::ClearCommError(port_, &errors, &state) && state.cbInQue > 0) ::SetEvent(arrived_);
}

BufferedLine::Got SerialTransport::readNow(char* buffer, size_t size, size_t& got) {
  if (commWaitPending_ && HasOverlappedIoCompleted(&commWait_)) {
    DWORD unused = 0;
    ::GetOverlappedResult(port_, &commWait_, &unused, FALSE);
    commWaitPending_ = false;
  }
  DWORD errors = 0;
  COMSTAT state{};
  if (!::ClearCommError(port_, &errors, &state)) return Got::gone;
  if (state.cbInQue == 0) {
    watchForInput();
    return Got::nothing;
  }
  OVERLAPPED read{};
  read.hEvent = readDone_;
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, state.cbInQue));
  bool ok = ::ReadFile(port_, buffer, want, &n, &read) != 0;
  if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(port_, &read, &n, TRUE) != 0;
  if (!ok) return Got::gone;
  got = n;
  return n > 0 ? Got::bytes : Got::nothing;
}

void SerialTransport::writeNow(std::string_view bytes) {
  if (bytes.empty() || lost()) return;
  OVERLAPPED write{};
  write.hEvent = written_;
  ::ResetEvent(written_);
  if (!::WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &write) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    markLost();
    return;
  }
  // Flow control (XOFF, CTS low) holds the write: it is waited on a second at a time.
  while (::WaitForSingleObject(written_, 1000) == WAIT_TIMEOUT) {
    if (hangupSignalled() || carrierDropped()) markLost();
    if (lost() || heldOutputGivenUp()) {
      ::CancelIoEx(port_, &write);
      break;
    }
  }
  DWORD n = 0;
  if (!::GetOverlappedResult(port_, &write, &n, TRUE) && ::GetLastError() != ERROR_OPERATION_ABORTED) markLost();
}

BufferedLine::Got SerialTransport::lookForHangUp() {
  DWORD errors = 0;
  COMSTAT state{};
  if (!::ClearCommError(port_, &errors, &state)) return Got::gone;
  return state.cbInQue > 0 ? Got::bytes : Got::nothing;
}

bool SerialTransport::carrierDropped() {
  if (!watchDcd_) return false;
  DWORD status = 0;
  if (!::GetCommModemStatus(port_, &status)) return false;
  return (status & MS_RLSD_ON) == 0;
}

void SerialTransport::close() {
  if (!open_) return;
  flush();
  open_ = false;
  ::SetCommMask(port_, 0);  // ends the pending comm wait
  if (commWaitPending_) {
    DWORD unused = 0;
    ::GetOverlappedResult(port_, &commWait_, &unused, TRUE);
    commWaitPending_ = false;
  }
  if (haveSaved_) {
    // A few seconds at most for what is queued to go, then the rest is dropped, so that a
    // caller who holds the line with XOFF cannot hold the door.
    constexpr int kTries = 30, kStepMs = 100;
    for (int i = 0; i < kTries && !hangupSignalled(); ++i) {
      DWORD errors = 0;
      COMSTAT state{};
      if (!::ClearCommError(port_, &errors, &state) || state.cbOutQue == 0) break;
      ::Sleep(kStepMs);
    }
    ::PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR);
    ::SetCommState(port_, &savedState_);
    ::SetCommTimeouts(port_, &savedTimeouts_);
  }
  haveSaved_ = false;
  ::CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  ::CloseHandle(arrived_);
  ::CloseHandle(written_);
  ::CloseHandle(readDone_);
  arrived_ = written_ = readDone_ = nullptr;
}

// --- standard input/output ----------------------------------------------------------

namespace {
// What the reading thread holds for the door at most; it waits for room beyond this.
constexpr size_t kReaderLimit = 64 * 1024;
}  // namespace

struct StdioTransport::Reader {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE ready = nullptr;  // manual reset: bytes are here, or the end has come
  HANDLE thread = nullptr;
  bool file = false;       // a file on standard input: a read of nothing is its end
  std::mutex lock;
  std::condition_variable room;
  std::string bytes;
  bool ended = false;
  bool stop = false;

  ~Reader() {
    if (ready != nullptr) ::CloseHandle(ready);
  }
};

namespace {

DWORD WINAPI readStandardInput(void* start) {
  // The thread's own share of the state, which outlives the line when the thread is
  // still blocked in a read as the line goes.
  std::shared_ptr<StdioTransport::Reader> r = std::move(*static_cast<std::shared_ptr<StdioTransport::Reader>*>(start));
  delete static_cast<std::shared_ptr<StdioTransport::Reader>*>(start);
  char buf[4096];
  for (;;) {
    {
      std::unique_lock<std::mutex> held(r->lock);
      r->room.wait(held, [&] { return r->stop || r->bytes.size() < kReaderLimit; });
      if (r->stop) return 0;
    }
    DWORD n = 0;
    const bool ok = ::ReadFile(r->in, buf, sizeof buf, &n, nullptr) != 0;
    std::lock_guard<std::mutex> held(r->lock);
    if (!ok || (n == 0 && r->file)) {  // the other end closed, or the file's end
      r->ended = true;
      ::SetEvent(r->ready);
      return 0;
    }
    r->bytes.append(buf, n);
    if (n > 0) ::SetEvent(r->ready);
  }
}

// The CP437 byte of a key's character, or -1.
int byteOfKey(wchar_t c) {
  if (c < 0x80) return c;
  return unicodeToCp437(static_cast<char32_t>(c));
}

}  // namespace

StdioTransport::StdioTransport(LineCoding coding) : BufferedLine(coding) {}

StdioTransport::~StdioTransport() { close(); }

WaitHandle StdioTransport::waitHandle() const {
  if (!open_) return kNoWaitHandle;
  if (consoleIn_) return reinterpret_cast<WaitHandle>(in_);
  return reader_ ? reinterpret_cast<WaitHandle>(reader_->ready) : kNoWaitHandle;
}

bool StdioTransport::open() {
  if (open_) return true;
  in_ = ::GetStdHandle(STD_INPUT_HANDLE);
  out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  consoleIn_ = validHandle(in_) && ::GetConsoleMode(in_, &savedInMode_);
  if (consoleIn_) {
    DWORD raw = savedInMode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                                    ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE);
    ::SetConsoleMode(in_, raw | ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_EXTENDED_FLAGS);
  }
  consoleOut_ = validHandle(out_) && ::GetConsoleMode(out_, &savedOutMode_);
  if (consoleOut_) {
    ::SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
    savedOutputCodePage_ = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(437);
  }
  if (!consoleIn_ && validHandle(in_)) {
    auto reader = std::make_shared<Reader>();
    reader->in = in_;
    reader->file = ::GetFileType(in_) == FILE_TYPE_DISK;
    reader->ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* share = new std::shared_ptr<Reader>(reader);
    reader->thread = reader->ready == nullptr ? nullptr : ::CreateThread(nullptr, 0, readStandardInput, share, 0, nullptr);
    if (reader->thread == nullptr)
      delete share;
    else
      reader_ = std::move(reader);
  }
  startLine();
  return true;
}

void StdioTransport::close() {
  if (!open_) return;
  flush();
  open_ = false;
  if (reader_) {
    {
      std::lock_guard<std::mutex> held(reader_->lock);
      reader_->stop = true;
    }
    reader_->room.notify_all();
    ::CancelSynchronousIo(reader_->thread);  // a thread still blocked in its read goes on its own
    ::CloseHandle(reader_->thread);
    reader_.reset();
  }
  if (consoleIn_) ::SetConsoleMode(in_, savedInMode_);
  if (consoleOut_) {
    ::SetConsoleMode(out_, savedOutMode_);
    ::SetConsoleOutputCP(savedOutputCodePage_);
  }
  consoleIn_ = consoleOut_ = false;
}

BufferedLine::Got StdioTransport::readNow(char* buffer, size_t size, size_t& got) {
  if (consoleIn_) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(in_, &count)) return Got::gone;
    if (count == 0) return Got::nothing;
    INPUT_RECORD records[64];
    DWORD n = 0;
    // Every record is taken (key releases, focus and size changes with them), so that
    // the console's handle is not left signalled for records no read would take.
    if (!::ReadConsoleInputW(in_, records, std::min<DWORD>(count, 64), &n)) return Got::gone;
    got = 0;
    for (DWORD i = 0; i < n; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
      const int byte = byteOfKey(r.Event.KeyEvent.uChar.UnicodeChar);
      if (byte <= 0) continue;
      for (WORD k = 0; k < std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1) && got < size; ++k)
        buffer[got++] = static_cast<char>(byte);
    }
    return got > 0 ? Got::bytes : Got::nothing;
  }
  if (!reader_) return Got::gone;
  std::lock_guard<std::mutex> held(reader_->lock);
  if (!reader_->bytes.empty()) {
    got = std::min(size, reader_->bytes.size());
    std::memcpy(buffer, reader_->bytes.data(), got);
    reader_->bytes.erase(0, got);
    if (reader_->bytes.empty() && !reader_->ended) ::ResetEvent(reader_->ready);
    reader_->room.notify_one();
    return Got::bytes;
  }
  if (reader_->ended) return Got::gone;
  ::ResetEvent(reader_->ready);
  return Got::nothing;
}

void StdioTransport::writeNow(std::string_view bytes) {
  if (bytes.empty() || lost()) return;
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!::WriteFile(out_, bytes.data(), static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30)), &n, nullptr) ||
        n == 0) {
      markLost();  // the other end has gone
      return;
    }
    bytes.remove_prefix(n);
  }
}

BufferedLine::Got StdioTransport::lookForHangUp() {
  if (consoleIn_) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(in_, &count)) return Got::gone;
    return count > 0 ? Got::bytes : Got::nothing;
  }
  if (!reader_) return Got::gone;
  std::lock_guard<std::mutex> held(reader_->lock);
  if (!reader_->bytes.empty()) return Got::bytes;
  return reader_->ended ? Got::gone : Got::nothing;
}

}  // namespace grapplon::platform
