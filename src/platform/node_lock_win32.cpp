// The node lock on Windows: "node<N>.lock" held with a LockFileEx lock on a byte far past
// what the file holds (Windows' locks are mandatory: a lock on the text would keep others
// from reading who holds the node), for the whole session; the lock goes with the
// door's handle when it ends, however it ends. The holder is told to end through its
// take-over event (take_over_win32.h), which only its own user and the administrators can
// set, and it is waited for on a handle of its process, which also keeps its number from
// passing to another process meanwhile.
#include "platform/node_lock.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system_calls.h"
#include "platform/take_over_win32.h"

namespace grapplon::platform {

namespace {

// The byte whose lock is the node's, 1 TiB into the file (the lock reaches past the end).
constexpr unsigned long long kLockByte = 1ull << 40;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool lockNode(HANDLE file, DWORD& error) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockByte);
  at.OffsetHigh = static_cast<DWORD>(kLockByte >> 32);
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  error = ::GetLastError();
  return false;
}

struct Holder {
  unsigned long pid = 0;  // 0: the file names nobody yet
  std::string what;
};

// Who the file says holds the node: its process number, and on the second line what
// for.
Holder holderOf(int fd) {
  char buf[4096];
  const ssize_t n = realSystemCalls().pread(fd, buf, sizeof buf, 0);
  const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  Holder h;
  const size_t first = text.find('\n');
  if (first == std::string::npos) return h;
  h.pid = std::strtoul(text.substr(0, first).c_str(), nullptr, 10);
  const size_t second = text.find('\n', first + 1);
  if (second != std::string::npos) h.what = text.substr(first + 1, second - first - 1);
  return h;
}

}  // namespace

std::filesystem::path nodeLockPath(const std::filesystem::path& gameDir, int node) {
  return gameDir / ("node" + std::to_string(node) + ".lock");
}

// Windows has no signals: the take-over is the event of take_over_win32.h.
int takeOverSignal() { return 0; }

NodeLock::Taken NodeLock::take(const std::filesystem::path& path, const std::string& what, Clock& clock,
                               double waitSeconds) {
  Taken taken;
  SystemCalls& calls = realSystemCalls();
  const int fd = calls.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    taken.problem = "cannot open " + path.string() + ": " + std::strerror(errno);
    return taken;
  }
  const HANDLE file = handleOf(fd);
  const double until = clock.steady() + waitSeconds;
  HANDLE process = nullptr;  // of the holder that was told
  unsigned long told = 0;
  bool lookedAfterEnd = false;
  int unseen = 0;
  for (;;) {
    DWORD error = 0;
    if (lockNode(file, error)) {
      const std::string holder = std::to_string(::GetCurrentProcessId()) + "\n" + what + "\n";
      if (calls.ftruncate(fd, 0) == 0) [[maybe_unused]] const ssize_t n = calls.pwrite(fd, holder.data(), holder.size(), 0);
      taken.lock.reset(new NodeLock(fd));
      taken.previousHolder = static_cast<pid_t>(told);
      break;
    }
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      taken.problem = "cannot lock " + path.string() + ": error " + std::to_string(error);
      break;
    }
    const Holder holder = holderOf(fd);
    if (holder.pid == told && told != 0) {
      if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        // Its process has ended: the system lets go of its lock as it closes its files.
        if (!lookedAfterEnd) {
          lookedAfterEnd = true;
          continue;
        }
        taken.problem = path.string() + " is still held by process " + std::to_string(told) + ", which has ended";
        break;
      }
    } else {
      if (holder.pid == 0 || holder.what != what) {
        // A door on the node for another drop file shares only its number with this one
        // (a holder that has not said yet what it is there for is taken as such).
        taken.problem = "node is held by process " + std::to_string(holder.pid) + " for " +
                        (holder.what.empty() ? std::string("what it has not said yet") : holder.what);
        break;
      }
      if (process != nullptr) ::CloseHandle(process);
      told = 0;
      process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holder.pid);
      if (process == nullptr) {
        // Ended meanwhile (its lock goes with it), or a number that names no process.
        if (++unseen < 3) continue;
        taken.problem = path.string() + " is held by a process this door cannot see";
        break;
      }
      // With its handle open the number is that process's; the file must still name it.
      if (holderOf(fd).pid != holder.pid) continue;
      const HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, takeOverEventName(holder.pid).c_str());
      if (event == nullptr || !::SetEvent(event)) {
        const DWORD why = ::GetLastError();
        if (event != nullptr) ::CloseHandle(event);
        taken.problem = why == ERROR_ACCESS_DENIED
                            ? "node is held by process " + std::to_string(holder.pid) + " of another user"
                            : "cannot tell process " + std::to_string(holder.pid) + " to end: error " + std::to_string(why);
        break;
      }
      ::CloseHandle(event);
      told = holder.pid;
    }
    const double left = until - clock.steady();
    if (left <= 0) {
      taken.problem = "the door on the node (process " + std::to_string(holder.pid) + ") did not end within " +
                      std::to_string(static_cast<int>(waitSeconds)) + " seconds";
      break;
    }
    const Waitable ended{reinterpret_cast<WaitHandle>(process)};
    clock.wait({&ended, 1}, left);  // signalled once it has ended
  }
  if (process != nullptr) ::CloseHandle(process);
  if (!taken.lock) calls.close(fd);
  return taken;
}

NodeLock::~NodeLock() { realSystemCalls().close(fd_); }

}  // namespace grapplon::platform
