#include "monitor/client.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>

#include "monitor/socket.h"
#include "platform/cp437.h"
#include "platform/terminal_front_end.h"
#include "platform/text_screen.h"

namespace grapplon::monitor {

namespace {

namespace fs = std::filesystem;

// How long a list query waits for the nodes' answers: a door answers from its input
// loop, which a pause in the game may hold up for a few seconds.
constexpr double kListWait = 5.0;

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<int> nodeNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(std::string(digits));
}

// The node number of a socket file named "node<N>.sock".
std::optional<int> nodeOfSocketName(const std::string& name) {
  constexpr std::string_view kPrefix = "node", kSuffix = ".sock";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return std::nullopt;
  return nodeNumber(
      std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
}

using Steady = std::chrono::steady_clock;

// The user whose doors root's monitor trusts in `dir`: the directory's owner.
std::optional<uid_t> ownerOf(const fs::path& dir) {
  struct stat st{};
  if (::stat((dir.empty() ? fs::path(".") : dir).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

// The sysop's keys (and his chat) go only to a door of his own user or root's. Root's
// monitor also trusts the doors of the game directory's owner (the BBS's user), and no
// other user's: in a directory others may write to, anybody could have put a socket
// under a node's name. A socket that is not trusted is not talked to (EPERM).
int connectToDoor(const fs::path& path) {
  const int fd = connectMonitorSocket(path);
  if (fd < 0) return fd;
  const auto peer = peerUser(fd);
  bool trusted = peer && (*peer == ::geteuid() || *peer == 0);
  if (!trusted && peer && ::geteuid() == 0) trusted = *peer == ownerOf(path.parent_path());
  if (trusted) return fd;
  ::close(fd);
  errno = EPERM;
  return -1;
}

// What came back from the door on a watching connection.
enum class Outcome { ended, closed, detached, refused, terminalGone, stopped };

volatile std::sig_atomic_t gStopWatching = 0;  // NOLINT: the one global, set by the handler

// While the terminal is the monitor's, SIGTERM, SIGHUP and SIGINT end the watch as a
// detach does, so that the terminal is given back. They are blocked but for the wait,
// so none can slip in between the look at the flag and the wait.
class StopSignals {
 public:
  StopSignals() {
    gStopWatching = 0;
    sigset_t stop;
    sigemptyset(&stop);
    struct sigaction sa {};
    sa.sa_handler = [](int) { gStopWatching = 1; };
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
      sigaddset(&stop, kSignals[i]);
      sigaction(kSignals[i], &sa, &old_[i]);
    }
    sigprocmask(SIG_BLOCK, &stop, &oldMask_);
  }
  ~StopSignals() {
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // The mask to wait under: the one from before, which lets the signals in.
  const sigset_t* waitMask() const { return &oldMask_; }
  bool stopped() const { return gStopWatching != 0; }

 private:
  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> old_{};
  sigset_t oldMask_{};
};

class Watch {
 public:
  explicit Watch(int sock) : sock_(sock) {}

  // Reads what the door sent; false once the connection is over.
  bool takeFromDoor() {
    char buf[8192];
    const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      if (!outcome_) outcome_ = Outcome::closed;
      return false;
    }
    reader_.feed(std::string_view(buf, static_cast<size_t>(n)));
    while (auto m = reader_.next()) {
      if (m->type == monitor::kFrame) {
        monitor::applyFrame(m->frame, mirror_);
        framed_ = true;
      } else if (m->type == monitor::kNotice) {
        notice_ = m->text;
        outcome_ = Outcome::refused;
      } else if (m->type == monitor::kEnded) {
        outcome_ = Outcome::ended;
      }
    }
    if (reader_.broken()) {
      outcome_ = Outcome::closed;
      return false;
    }
    return !outcome_;
  }

  // Waits for the door's first message: a frame, or a notice that it will not be watched.
  bool waitForFirstFrame() {
    while (!framed_ && !outcome_) {
      pollfd p{sock_, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      if (!takeFromDoor()) break;
    }
    return framed_;
  }

  void run(platform::ConsoleFrontEnd& terminal) {
    const StopSignals signals;
    while (!outcome_) {
      terminal.present(mirror_);
      const int in = static_cast<int>(terminal.inputHandle());
      if (in < 0) {
        outcome_ = Outcome::terminalGone;
        break;
      }
      if (signals.stopped()) {
        outcome_ = Outcome::stopped;
        break;
      }
      pollfd p[2] = {{sock_, POLLIN, 0}, {in, POLLIN, 0}};
      if (::ppoll(p, 2, nullptr, signals.waitMask()) < 0) {
        if (errno == EINTR) continue;  // a resize or a stop: looked at above
        outcome_ = Outcome::closed;
        break;
      }
      if (p[0].revents != 0 && !takeFromDoor()) break;
      if (p[1].revents != 0) passKeys(terminal);
    }
    terminal.present(mirror_);
  }

  Outcome outcome() const { return outcome_.value_or(Outcome::closed); }
  const std::string& notice() const { return notice_; }

 private:
  void passKeys(platform::ConsoleFrontEnd& terminal) {
    std::deque<platform::Key> keys;
    terminal.collectKeys(keys);
    std::string out;
    for (const platform::Key k : keys) {
      if (k == platform::characterKey(kDetachKey)) {
        outcome_ = Outcome::detached;
        break;
      }
      out += platform::keyText(k);
    }
    if (!out.empty() && !sendAll(sock_, out) && !outcome_) outcome_ = Outcome::closed;
  }

  int sock_;
  platform::TextScreen mirror_;
  monitor::MessageReader reader_;
  bool framed_ = false;
  std::optional<Outcome> outcome_;
  std::string notice_;
};

}  // namespace

std::vector<monitor::NodeStatus> runningNodes(const fs::path& gameDir, std::vector<std::string>* refused) {
  struct Query {
    int fd;
    std::string answer;
    bool done = false;
  };
  std::vector<Query> queries;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(gameDir, ec)) {
    if (!nodeOfSocketName(entry.path().filename().string())) continue;
    if (!entry.is_socket(ec)) continue;
    const int fd = connectToDoor(entry.path());
    if (fd < 0) {
      // Nobody answers (a killed door's socket), or another user's socket.
      if (errno == EPERM && refused) refused->push_back(entry.path().filename().string());
      continue;
    }
    if (!sendAll(fd, std::string(1, monitor::kList))) {
      ::close(fd);
      continue;
    }
    queries.push_back({fd, {}});
  }
  const auto until =
      Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kListWait));
  for (;;) {
    std::vector<pollfd> waiting;
    for (const auto& q : queries)
      if (!q.done) waiting.push_back({q.fd, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
    if (waiting.empty() || left <= 0) break;
    if (::poll(waiting.data(), waiting.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (const auto& p : waiting) {
      if (p.revents == 0) continue;
      auto q = std::find_if(queries.begin(), queries.end(), [&](const Query& x) { return x.fd == p.fd; });
      char buf[512];
      const ssize_t n = ::recv(q->fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0)
        q->answer.append(buf, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        q->done = true;
    }
  }
  std::vector<monitor::NodeStatus> nodes;
  for (const auto& q : queries) {
    if (auto s = monitor::decodeStatus(q.answer)) nodes.push_back(*s);
    ::close(q.fd);
  }
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.node < b.node; });
  if (refused) std::sort(refused->begin(), refused->end());
  return nodes;
}

std::string nodeListText(const std::vector<monitor::NodeStatus>& nodes, const std::vector<std::string>& refused,
                         const fs::path& lookedIn) {
  std::string text;
  for (const auto& name : refused)
    text += textForTerminal(name) + " belongs to another user; not asked.\n";
  if (nodes.empty()) return text + "No nodes are running in " + textForTerminal(lookedIn.string()) + ".\n";
  for (const auto& n : nodes) {
    // The caller's name comes from a drop file: shown as text, never as terminal commands.
    text += "Node " + std::to_string(n.node) + "  " +
            (n.caller.empty() ? std::string("(no caller yet)") : textForTerminal(n.caller)) + "  (" +
            std::to_string(n.minutesLeft) + (n.minutesLeft == 1 ? " minute" : " minutes") + " left)\n";
  }
  return text;
}

std::string textForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    if (b < 32 || b == 127) {
      out += '^';
      out += static_cast<char>(b == 127 ? '?' : b + 64);
    } else if (b < 128) {
      out += static_cast<char>(b);
    } else {
      platform::appendUtf8(out, platform::cp437ToUnicode(b));
    }
  }
  return out;
}

int watchNode(const fs::path& socketPath, const std::string& name, int inFd, int outFd) {
  const int sock = connectToDoor(socketPath);
  if (sock < 0) {
    const int err = errno;
    if (err == ENOENT || err == ECONNREFUSED)
      writeAll(outFd, name + " is not running (no door answers on " + textForTerminal(socketPath.string()) + ").\n");
    else if (err == EPERM)
      writeAll(outFd, socketPath.string() + " belongs to another user; not attached.\n");
    else
      writeAll(outFd, "Cannot reach " + socketPath.string() + ": " + std::strerror(err) + "\n");
    return 1;
  }
  Watch watch(sock);
  if (!sendAll(sock, std::string(1, monitor::kWatch)) || !watch.waitForFirstFrame()) {
    ::close(sock);
    if (watch.outcome() == Outcome::refused)
      writeAll(outFd, textForTerminal(watch.notice()) + "\n");
    else
      writeAll(outFd, name + " ended.\n");
    return 1;
  }
  {
    std::setlocale(LC_CTYPE, "");
    auto terminal = platform::makeTerminalFrontEnd(inFd, outFd, nullptr);
    if (!terminal) {
      ::close(sock);
      writeAll(outFd, "The monitor needs a terminal to draw the node's screen on.\n");
      return 1;
    }
    watch.run(*terminal);
  }  // the terminal is given back before the last word
  ::close(sock);
  switch (watch.outcome()) {
    case Outcome::ended:
      writeAll(outFd, "\n" + name + " ended: the caller's session is over.\n");
      break;
    case Outcome::detached:
      writeAll(outFd, "\nDetached from " + name + "; the door goes on.\n");
      break;
    case Outcome::stopped:
      writeAll(outFd, "\nStopped watching " + name + "; the door goes on.\n");
      break;
    case Outcome::terminalGone:
      break;
    default:
      writeAll(outFd, "\n" + name + " ended: the door closed the connection.\n");
      break;
  }
  return 0;
}

int monitorCommand(const std::vector<std::string>& args, const fs::path& workingDir, int inFd, int outFd) {
  // The game directory: /GAMEDIR:DIR, or a directory given alone; else the working one.
  fs::path gameDir = workingDir;
  std::vector<std::string> what;
  for (const std::string& a : args) {
    std::string head = a.substr(0, 9);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "/GAMEDIR:")
      gameDir = workingDir / a.substr(9);
    else
      what.push_back(a);
  }
  std::error_code ec;
  if (what.size() == 1 && !nodeNumber(what[0]) && fs::is_directory(workingDir / what[0], ec)) {
    gameDir = workingDir / what[0];
    what.clear();
  }
  if (what.size() > 1) {
    writeAll(outFd, "Usage: grapplon --monitor [NODE | SOCKET | DIR] [/GAMEDIR:DIR]\n");
    return 2;
  }
  gameDir = gameDir.lexically_normal();
  if (what.empty()) {
    if (!fs::is_directory(gameDir, ec)) {
      writeAll(outFd, textForTerminal(gameDir.string()) + " is no directory.\n");
      return 1;
    }
    std::vector<std::string> refused;
    const auto nodes = runningNodes(gameDir, &refused);
    writeAll(outFd, nodeListText(nodes, refused, gameDir));
    return 0;
  }
  if (auto node = nodeNumber(what[0]))
    return watchNode(monitorSocketPath(gameDir, *node), "Node " + what[0], inFd, outFd);
  const fs::path path = workingDir / what[0];
  const auto node = nodeOfSocketName(path.filename().string());
  return watchNode(path, node ? "Node " + std::to_string(*node) : "The node at " + path.string(), inFd,
                   outFd);
}

}  // namespace grapplon::monitor
