// A node's channel on Windows: a named pipe, \\.\pipe\grapplon-<game directory>-node<N>
// (the directory as a hash of its full name, so that two game directories never share a
// node's pipe), local clients only, owned by the door's user with a DACL that lets in
// that user, SYSTEM and the Administrators alone. The door keeps one instance waiting for
// the next client; every operation of the door's side is overlapped on the listener's one
// event, which the door's wait watches. Starting an operation resets that event, which
// could lose the completion of another: so each start looks at every operation still
// under way and sets the event again when one has finished. The monitor checks whom the
// pipe belongs to before it says a word.
#include "platform/local_channel.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <array>
#include <cwctype>

#include "platform/system_calls.h"
#include "platform/text.h"

namespace grapplon::platform {

namespace {

namespace fs = std::filesystem;

constexpr DWORD kPipeBuffer = 64 * 1024;
constexpr size_t kWriteChunk = 16 * 1024;
constexpr size_t kReadChunk = 4096;
constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\grapplon-";

// A SID as bytes, copied out of whatever holds it.
using Sid = std::vector<BYTE>;

Sid copySid(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  const DWORD size = ::GetLengthSid(sid);
  Sid out(size);
  ::CopySid(size, out.data(), sid);
  return out;
}

bool sameSid(const Sid& a, const Sid& b) {
  return !a.empty() && !b.empty() && ::EqualSid(const_cast<BYTE*>(a.data()), const_cast<BYTE*>(b.data()));
}

bool isWellKnown(const Sid& sid, WELL_KNOWN_SID_TYPE type) {
  return !sid.empty() && ::IsWellKnownSid(const_cast<BYTE*>(sid.data()), type);
}

struct PeerUser {
  Sid user;
  bool administrator = false;  // SYSTEM, or a member of the Administrators (enabled)
};

PeerUser userOfToken(HANDLE token) {
  PeerUser out;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return out;
  out.user = copySid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  out.administrator = isWellKnown(out.user, WinLocalSystemSid);
  size = 0;
  ::GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<BYTE> groups(size);
  if (size == 0 || !::GetTokenInformation(token, TokenGroups, groups.data(), size, &size)) return out;
  const auto* g = reinterpret_cast<TOKEN_GROUPS*>(groups.data());
  for (DWORD i = 0; i < g->GroupCount; ++i)
    if ((g->Groups[i].Attributes & SE_GROUP_ENABLED) && ::IsWellKnownSid(g->Groups[i].Sid, WinBuiltinAdministratorsSid))
      out.administrator = true;
  return out;
}

PeerUser thisUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  PeerUser u = userOfToken(token);
  ::CloseHandle(token);
  return u;
}

// Whom the client at the other end of a connected instance runs as: its own token, as
// the door takes it on for a moment (or its process's, when that fails).
PeerUser clientOf(HANDLE pipe) {
  PeerUser client;
  if (::ImpersonateNamedPipeClient(pipe)) {
    HANDLE token = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
      client = userOfToken(token);
      ::CloseHandle(token);
    }
    ::RevertToSelf();
  }
  if (!client.user.empty()) return client;
  ULONG pid = 0;
  if (!::GetNamedPipeClientProcessId(pipe, &pid) || pid == 0) return client;
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return client;
  HANDLE token = nullptr;
  if (::OpenProcessToken(process, TOKEN_QUERY, &token)) {
    client = userOfToken(token);
    ::CloseHandle(token);
  }
  ::CloseHandle(process);
  return client;
}

Sid ownerOf(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS)
    return {};
  Sid out = copySid(owner);
  ::LocalFree(sd);
  return out;
}

Sid ownerOfFile(const fs::path& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return {};
  Sid out = copySid(owner);
  ::LocalFree(sd);
  return out;
}

std::wstring sidText(const Sid& sid) {
  LPWSTR text = nullptr;
  if (sid.empty() || !::ConvertSidToStringSidW(const_cast<BYTE*>(sid.data()), &text)) return {};
  std::wstring out = text;
  ::LocalFree(text);
  return out;
}

// 64-bit FNV-1a of the game directory's full name in small letters (Windows' names are
// not case-sensitive), as 16 hex digits.
std::wstring directoryKey(const fs::path& dir) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) full = fs::absolute(dir);
  std::wstring name = full.lexically_normal().wstring();
  while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
  unsigned long long hash = 14695981039346656037ull;
  for (wchar_t c : name) {
    const auto lower = static_cast<unsigned>(std::towlower(c == L'/' ? L'\\' : c));
    for (int shift = 0; shift < 16; shift += 8) {
      hash ^= (lower >> shift) & 0xFF;
      hash *= 1099511628211ull;
    }
  }
  wchar_t hex[17];
  ::swprintf(hex, 17, L"%016llx", hash);
  return hex;
}

// The door's side's one event, and what is under way on it: every start of an operation
// resets the event, so after each the others are looked at (`recheck`).
class Activity {
 public:
  class Member {
   public:
    virtual ~Member() = default;
    // True when an operation of it under way has finished and is not yet taken.
    virtual bool finishedOne() const = 0;
  };
  Activity() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Activity() { ::CloseHandle(event_); }
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;
  HANDLE event() const { return event_; }
  void join(const Member* m) { members_.push_back(m); }
  void leave(const Member* m) { std::erase(members_, m); }
  void recheck() const {
    for (const Member* m : members_)
      if (m->finishedOne()) {
        ::SetEvent(event_);
        return;
      }
  }

 private:
  HANDLE event_;
  std::vector<const Member*> members_;
};

// Waits for an operation that was cancelled to be done with its buffer.
void awaitCancelled(HANDLE handle, OVERLAPPED& op) {
  ::CancelIoEx(handle, &op);
  for (int i = 0; i < 500 && !HasOverlappedIoCompleted(&op); ++i) ::WaitForSingleObject(op.hEvent, 10);
  DWORD n = 0;
  ::GetOverlappedResult(handle, &op, &n, FALSE);
}

HANDLE newEvent(bool manualReset) { return ::CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr); }

class PipeConnection final : public LocalConnection, public Activity::Member {
 public:
  // `activity`: the listener's (the door's side), or nullptr (the monitor's side: the
  // read's own event is the handle a wait watches).
  PipeConnection(HANDLE pipe, Activity* activity)
      : pipe_(pipe),
        activity_(activity),
        readEvent_(activity != nullptr ? activity->event() : newEvent(true)),
        writeEvent_(activity != nullptr ? activity->event() : newEvent(true)) {
    if (activity_ != nullptr) activity_->join(this);
    startRead();
  }

  ~PipeConnection() override {
    if (readPending_) awaitCancelled(pipe_, read_);
    if (writePending_) awaitCancelled(pipe_, write_);
    if (activity_ != nullptr) {
      activity_->leave(this);
    } else {
      ::CloseHandle(readEvent_);
      ::CloseHandle(writeEvent_);
    }
    ::CloseHandle(pipe_);
  }

  bool finishedOne() const override {
    return (readPending_ && HasOverlappedIoCompleted(&read_)) || (writePending_ && HasOverlappedIoCompleted(&write_));
  }

  Got receive(std::string& into, size_t most) override {
    takeRead();
    if (!got_.empty()) {
      const size_t n = std::min(most, got_.size());
      into.append(got_, 0, n);
      got_.erase(0, n);
      return Got::bytes;
    }
    return broken_ ? Got::closed : Got::nothing;
  }

  bool sendSome(std::string& out) override {
    if (!finishWrite(false)) return false;
    while (!out.empty() && !writePending_) {
      writing_.assign(out, 0, std::min(out.size(), kWriteChunk));
      out.erase(0, writing_.size());
      write_ = OVERLAPPED{};
      write_.hEvent = writeEvent_;
      if (!::WriteFile(pipe_, writing_.data(), static_cast<DWORD>(writing_.size()), nullptr, &write_) &&
          ::GetLastError() != ERROR_IO_PENDING) {
        broken_ = true;
        return false;
      }
      writePending_ = true;
      started();
      if (!finishWrite(false)) return false;
    }
    return true;
  }

  bool sendAll(std::string_view bytes) override {
    std::string out(bytes);
    while (!broken_) {
      if (!sendSome(out)) return false;
      if (out.empty() && !writePending_) return true;
      if (!finishWrite(true)) return false;
    }
    return false;
  }

  WaitHandle waitHandle() const override { return reinterpret_cast<WaitHandle>(readEvent_); }

 private:
  // An operation was started, which reset the door's event: whatever else has finished
  // sets it again.
  void started() const {
    if (activity_ != nullptr) activity_->recheck();
  }

  void startRead() {
    if (readPending_ || broken_) return;
    read_ = OVERLAPPED{};
    read_.hEvent = readEvent_;
    if (!::ReadFile(pipe_, readBuf_, sizeof readBuf_, nullptr, &read_) && ::GetLastError() != ERROR_IO_PENDING) {
      broken_ = true;  // the other end has gone
      ::SetEvent(readEvent_);
      return;
    }
    readPending_ = true;
    started();
  }

  // Takes a finished read and starts the next, so that bytes to come set the event.
  void takeRead() {
    while (readPending_ && HasOverlappedIoCompleted(&read_)) {
      readPending_ = false;
      DWORD n = 0;
      if (!::GetOverlappedResult(pipe_, &read_, &n, FALSE)) {
        broken_ = true;
        ::SetEvent(readEvent_);  // a wait on it ends at once: the end is there to be taken
        return;
      }
      got_.append(readBuf_, n);
      startRead();
    }
  }

  // The write in progress: finished (or, with `wait`, waited for). False when it failed.
  bool finishWrite(bool wait) {
    if (broken_) return false;
    if (!writePending_) return true;
    if (!wait && !HasOverlappedIoCompleted(&write_)) return true;
    DWORD n = 0;
    writePending_ = false;
    if (!::GetOverlappedResult(pipe_, &write_, &n, TRUE)) {
      broken_ = true;
      return false;
    }
    return true;
  }

  HANDLE pipe_;
  Activity* activity_;
  HANDLE readEvent_, writeEvent_;
  OVERLAPPED read_{};
  char readBuf_[kReadChunk];
  bool readPending_ = false;
  std::string got_;
  OVERLAPPED write_{};
  std::string writing_;
  bool writePending_ = false;
  bool broken_ = false;
};

class PipeListener final : public LocalListener, public Activity::Member {
 public:
  PipeListener(std::wstring name, PSECURITY_DESCRIPTOR sd, HANDLE first) : name_(std::move(name)), sd_(sd) {
    activity_.join(this);
    waitForClient(waiting_[0], first);
    for (size_t i = 1; i < waiting_.size(); ++i) waitForClient(waiting_[i], newInstance());
  }

  ~PipeListener() override {
    for (Instance& w : waiting_) {
      if (w.pipe == nullptr) continue;
      if (w.pending) awaitCancelled(w.pipe, w.connect);
      ::CloseHandle(w.pipe);
    }
    activity_.leave(this);
    ::LocalFree(sd_);
  }

  bool finishedOne() const override {
    for (const Instance& w : waiting_)
      if (w.pending && HasOverlappedIoCompleted(&w.connect)) return true;
    return false;
  }

  std::unique_ptr<LocalConnection> accept() override {
    for (Instance& w : waiting_) {
      for (;;) {
        if (w.pipe == nullptr) waitForClient(w, newInstance());
        if (w.pipe == nullptr || (w.pending && !HasOverlappedIoCompleted(&w.connect))) break;
        const HANDLE pipe = w.pipe;
        bool connected = true;
        if (w.pending) {
          DWORD n = 0;
          connected = ::GetOverlappedResult(pipe, &w.connect, &n, FALSE) != 0;
        }
        // The next client waits in a new instance in its place.
        w.pipe = nullptr;
        w.pending = false;
        waitForClient(w, newInstance());
        if (!connected) {  // the client went as it came
          ::CloseHandle(pipe);
          continue;
        }
        // Only the door's own user and the administrators may watch or ask.
        const PeerUser client = clientOf(pipe);
        if (!sameSid(client.user, self_.user) && !client.administrator) {
          ::DisconnectNamedPipe(pipe);
          ::CloseHandle(pipe);
          continue;
        }
        return std::make_unique<PipeConnection>(pipe, &activity_);
      }
    }
    return nullptr;
  }

  WaitHandle waitHandle() const override { return reinterpret_cast<WaitHandle>(activity_.event()); }
  void rearm() override { ::ResetEvent(activity_.event()); }

 private:
  // An instance of the pipe waiting for a client.
  struct Instance {
    HANDLE pipe = nullptr;
    OVERLAPPED connect{};
    bool pending = false;  // the connection is still awaited
  };

  HANDLE newInstance() {
    SECURITY_ATTRIBUTES sa{sizeof sa, sd_, FALSE};
    const HANDLE pipe = ::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                           PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &sa);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
  }

  void waitForClient(Instance& w, HANDLE pipe) {
    w.pipe = pipe;
    w.pending = false;
    if (pipe == nullptr) return;
    w.connect = OVERLAPPED{};
    w.connect.hEvent = activity_.event();
    if (::ConnectNamedPipe(pipe, &w.connect)) {
      ::SetEvent(activity_.event());
      return;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING) {
      w.pending = true;
      activity_.recheck();
    } else if (error == ERROR_PIPE_CONNECTED) {
      ::SetEvent(activity_.event());  // a client came between the creation and the wait
    } else {
      ::CloseHandle(pipe);
      w.pipe = nullptr;
    }
  }

  std::wstring name_;
  PSECURITY_DESCRIPTOR sd_;
  PeerUser self_ = thisUser();
  Activity activity_;
  // As many as a POSIX listener's backlog: clients that come before the door looks.
  std::array<Instance, 4> waiting_{};
};

}  // namespace

fs::path localChannelPath(const fs::path& gameDir, int node) {
  return fs::path(std::wstring(kPipePrefix) + directoryKey(gameDir) + L"-node" + std::to_wstring(node));
}

std::optional<int> nodeOfLocalChannel(const fs::path& path) {
  const std::wstring name = path.wstring();
  const size_t at = name.rfind(L"-node");
  if (!name.starts_with(kPipePrefix) || at == std::wstring::npos) return std::nullopt;
  std::string digits;  // a character past ASCII is no digit
  for (const wchar_t c : name.substr(at + 5)) digits += c < 0x80 ? static_cast<char>(c) : '?';
  return nodeNumberOf(digits);
}

std::vector<NodeChannel> localChannelsIn(const fs::path& gameDir) {
  // Windows lists no pipes by a pattern everywhere (Wine lists none at all): the nodes
  // are those whose lock files are in the game directory.
  std::vector<NodeChannel> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(gameDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("node") || !name.ends_with(".lock") || name.size() <= 9) continue;
    const auto node = nodeNumberOf(std::string_view(name).substr(4, name.size() - 9));
    if (node) found.push_back({*node, localChannelPath(gameDir, *node)});
  }
  return found;
}

std::unique_ptr<LocalListener> LocalListener::listen(const fs::path& path, std::string& why) {
  const std::wstring name = path.wstring();
  // A door that answers there already keeps it (a pipe goes with the last door that holds
  // it: no dead door's pipe is ever left to replace).
  const HANDLE probe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  const DWORD probed = probe == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
  if (probed == ERROR_SUCCESS || probed == ERROR_PIPE_BUSY || probed == ERROR_ACCESS_DENIED) {
    why = path.string() + " is in use by a running door";
    return nullptr;
  }
  const std::wstring self = sidText(thisUser().user);
  if (self.empty()) {
    why = "the door's user is not known";
    return nullptr;
  }
  const std::wstring sddl = L"O:" + self + L"D:P(A;;GA;;;" + self + L")(A;;GA;;;SY)(A;;GA;;;BA)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    why = "the pipe's security: error " + std::to_string(::GetLastError());
    return nullptr;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // The first instance, which no other process may have made before (one that did is
  // another's, whoever it is).
  const HANDLE first =
      ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                         PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &sa);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    why = error == ERROR_ACCESS_DENIED ? path.string() + " is in use by another process"
                                       : "CreateNamedPipe: error " + std::to_string(error);
    ::LocalFree(sd);
    return nullptr;
  }
  return std::make_unique<PipeListener>(name, sd, first);
}

LocalConnectResult connectLocalChannel(const fs::path& path, const fs::path& gameDir) {
  LocalConnectResult result;
  const std::wstring name = path.wstring();
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 3 && pipe == INVALID_HANDLE_VALUE; ++tries) {
    // Identification only: the door may learn who the monitor is, never act as it.
    pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    if (error == ERROR_PIPE_BUSY) {
      ::WaitNamedPipeW(name.c_str(), 2000);  // every instance taken for a moment
      continue;
    }
    result.failure = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                         ? LocalConnectResult::Failure::notRunning
                         : error == ERROR_ACCESS_DENIED ? LocalConnectResult::Failure::untrusted
                                                        : LocalConnectResult::Failure::other;
    result.why = "error " + std::to_string(error);
    return result;
  }
  if (pipe == INVALID_HANDLE_VALUE) {
    result.failure = LocalConnectResult::Failure::other;
    result.why = "every instance of the pipe is busy";
    return result;
  }
  // The sysop's keys go only to a door of his own user or SYSTEM's; the administrator's
  // monitor also trusts the doors of the game directory's owner, and no other user's:
  // anybody could have made a pipe of that name first.
  const PeerUser self = thisUser();
  const Sid owner = ownerOf(pipe);
  bool trusted = sameSid(owner, self.user) || isWellKnown(owner, WinLocalSystemSid);
  if (!trusted && self.administrator) trusted = sameSid(owner, ownerOfFile(gameDir));
  if (!trusted) {
    ::CloseHandle(pipe);
    result.failure = LocalConnectResult::Failure::untrusted;
    return result;
  }
  result.connection = std::make_unique<PipeConnection>(pipe, nullptr);
  return result;
}

}  // namespace grapplon::platform
