/*
 * Carries out the sysop's side of a monitor: words from the command line end either in a printed
 * list of nodes or in a live watch of one node. Both open a connection to a door and send a single
 * request byte. A list collects the answers of all the doors under one shared deadline; a watch
 * feeds what arrives through a message reader into a local copy of the screen, draws that copy and
 * sends keys back. The terminal is taken over only after the first frame has arrived, so refusals
 * and failures come out as plain text.
 */
#include "monitor/client.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/cp437.h"
#include "platform/local_channel.h"
#include "platform/stop_requests.h"
#include "platform/terminal_front_end.h"
#include "platform/text.h"
#include "platform/text_screen.h"
#include "platform/wait.h"

namespace grapplon::monitor {

namespace {

namespace fs = std::filesystem;
using platform::LocalConnection;
using Got = platform::LocalConnection::Got;

// How long a list query waits for the nodes' answers: a door answers from its input
// loop, which a pause in the game may hold up for a few seconds.
constexpr double kListWait = 5.0;
// The longest a watch sleeps without a reason to wake (it wakes for the door, the keys
// and a stop).
constexpr double kWatchWait = 3600;

// Carries on after a partial write or an interrupting signal; any other error drops the rest
// silently, so callers cannot tell whether the text arrived.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const auto n = ::write(fd, text.data(), static_cast<unsigned>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

using Steady = std::chrono::steady_clock;

// What came back from the door on a watching connection.
enum class Outcome { ended, closed, detached, refused, terminalGone, stopped };

// One watch from first frame to last. `outcome_` drives it: empty means the watch goes on, and
// setting it ends the loops. The connection is borrowed and must outlive every call that reads or
// sends.
class Watch {
 public:
  explicit Watch(LocalConnection& door) : door_(door) {}

  // Takes what the door sent; false once the connection is over.
  bool takeFromDoor() {
    // Reads until nothing is left, so that the next wait sleeps until something new comes instead
    // of waking for old bytes.
    for (;;) {
      std::string bytes;
      const Got got = door_.receive(bytes, 8192);
      if (got == Got::nothing) return !outcome_;
      if (got == Got::closed) {
        if (!outcome_) outcome_ = Outcome::closed;
        return false;
      }
      reader_.feed(bytes);
      // Every complete message is taken before the outcome is looked at, so a final frame that
      // arrives in the same read as the end still reaches the mirror.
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
      // A stream that can no longer be parsed counts as closed, even if an earlier message in this
      // read had set another outcome.
      if (reader_.broken()) {
        outcome_ = Outcome::closed;
        return false;
      }
      if (outcome_) return false;
    }
  }

  // Waits for the door's first message: a frame, or a notice that it will not be watched.
  bool waitForFirstFrame() {
    // A frame and the end may arrive together. `framed_` then still makes this a success, and
    // `run` skips its loop and draws that last screen once.
    while (!framed_ && !outcome_) {
      if (!takeFromDoor() || framed_) break;
      const platform::Waitable door{door_.waitHandle()};
      platform::waitForAny({&door, 1}, kWatchWait);
    }
    return framed_;
  }

  void run(platform::ConsoleFrontEnd& terminal) {
    // SIGTERM, SIGHUP and SIGINT (Ctrl-C, Ctrl-Break) end the watch as a detach does, so
    // that the terminal is given back; a wait that begins just before one still wakes.
    const platform::StopRequests stops;
    while (!outcome_) {
      terminal.present(mirror_);
      const platform::WaitHandle in = terminal.inputHandle();
      if (in == platform::kNoWaitHandle) {
        outcome_ = Outcome::terminalGone;
        break;
      }
      if (stops.stopped()) {
        outcome_ = Outcome::stopped;
        break;
      }
      // Three things wake the watch: door, keyboard and stop request. Which one it was is not
      // asked; the door and the keys are both polled afterwards, and the stop is tested on the
      // next round.
      const std::array<platform::Waitable, 3> ends{{{door_.waitHandle()}, {in}, {stops.waitHandle()}}};
      platform::waitForAny(ends, kWatchWait);
      if (!takeFromDoor()) break;
      passKeys(terminal);
    }
    // The loop can end right after new frames were applied, so the mirror is drawn once more to
    // show the session's last screen.
    terminal.present(mirror_);
  }

  // Without a recorded outcome, as when the watch request itself could not be sent, the connection
  // counts as closed.
  Outcome outcome() const { return outcome_.value_or(Outcome::closed); }
  const std::string& notice() const { return notice_; }

 private:
  // Keys typed before the detach key in the same batch are still sent; those after it are dropped.
  // A failed send does not replace a detach already recorded.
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
    if (!out.empty() && !door_.sendAll(out) && !outcome_) outcome_ = Outcome::closed;
  }

  LocalConnection& door_;
  platform::TextScreen mirror_;
  monitor::MessageReader reader_;
  bool framed_ = false;
  std::optional<Outcome> outcome_;
  std::string notice_;
};

}  // namespace

std::vector<monitor::NodeStatus> runningNodes(const fs::path& gameDir, std::vector<std::string>* refused) {
  struct Query {
    std::unique_ptr<LocalConnection> door;
    std::string answer;
    bool done = false;
  };
  std::vector<Query> queries;
  for (const platform::NodeChannel& channel : platform::localChannelsIn(gameDir)) {
    auto reached = platform::connectLocalChannel(channel.path, gameDir);
    if (!reached.connection) {
      // Nobody answers (a killed door's socket), or another user's channel.
      if (reached.failure == platform::LocalConnectResult::Failure::untrusted && refused)
        refused->push_back(channel.path.filename().string());
      continue;
    }
    // All doors are asked before any answer is awaited, so their delays overlap instead of adding
    // up.
    if (!reached.connection->sendAll(std::string(1, monitor::kList))) continue;
    queries.push_back({std::move(reached.connection), {}});
  }
  // One deadline for the whole list: with three slow doors the wait is still about 5 seconds, not
  // 15.
  const auto until =
      Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kListWait));
  for (;;) {
    for (auto& q : queries) {
      while (!q.done) {
        const Got got = q.door->receive(q.answer, 512);
        if (got == Got::nothing) break;
        // The door closing its end marks the answer as complete; until then the query stays in the
        // wait set.
        if (got == Got::closed) q.done = true;
      }
    }
    std::vector<platform::Waitable> waiting;
    for (const auto& q : queries)
      if (!q.done) waiting.push_back({q.door->waitHandle()});
    const double left = std::chrono::duration<double>(until - Steady::now()).count();
    if (waiting.empty() || left <= 0) break;
    platform::waitForAny(waiting, left);
  }
  std::vector<monitor::NodeStatus> nodes;
  // Whatever came in by the deadline is tried; an answer that does not decode leaves its node out
  // of the list.
  for (const auto& q : queries)
    if (auto s = monitor::decodeStatus(q.answer)) nodes.push_back(*s);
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
  // Read as unsigned, since a signed char would make bytes from 128 up negative and send them into
  // the control branch.
  for (unsigned char b : text) {
    if (b < 32 || b == 127) {
      out += '^';
      // Adding 64 gives the caret letter: byte 7 becomes 71, 'G', shown as "^G". Byte 127 would
      // land outside the letters, so it gets '?'.
      out += static_cast<char>(b == 127 ? '?' : b + 64);
    } else if (b < 128) {
      out += static_cast<char>(b);
    } else {
      platform::appendUtf8(out, platform::cp437ToUnicode(b));
    }
  }
  return out;
}

int watchNode(const fs::path& channel, const fs::path& gameDir, const std::string& name, int inFd, int outFd) {
  auto reached = platform::connectLocalChannel(channel, gameDir);
  if (!reached.connection) {
    using Failure = platform::LocalConnectResult::Failure;
    if (reached.failure == Failure::notRunning)
      writeAll(outFd, name + " is not running (no door answers on " + textForTerminal(channel.string()) + ").\n");
    else if (reached.failure == Failure::untrusted)
      writeAll(outFd, channel.string() + " belongs to another user; not attached.\n");
    else
      writeAll(outFd, "Cannot reach " + channel.string() + ": " + reached.why + "\n");
    return 1;
  }
  LocalConnection& door = *reached.connection;
  Watch watch(door);
  if (!door.sendAll(std::string(1, monitor::kWatch)) || !watch.waitForFirstFrame()) {
    if (watch.outcome() == Outcome::refused)
      writeAll(outFd, textForTerminal(watch.notice()) + "\n");
    else
      writeAll(outFd, name + " ended.\n");
    return 1;
  }
  {
    // A program starts in the "C" locale; the user's character set is adopted before the terminal
    // front end is made. Only LC_CTYPE changes, so number formats stay as they were.
    std::setlocale(LC_CTYPE, "");
    auto terminal = platform::makeTerminalFrontEnd(inFd, outFd, nullptr);
    if (!terminal) {
      writeAll(outFd, "The monitor needs a terminal to draw the node's screen on.\n");
      return 1;
    }
    watch.run(*terminal);
  }  // the terminal is given back before the last word
  // `watch` still refers to this connection, so from here on only its stored outcome may be used.
  reached.connection.reset();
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
    // No message, as the terminal it would be written to has gone.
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
    // Only the nine characters of the switch are upper-cased for the comparison; the directory
    // after them keeps its case. An absolute directory replaces `workingDir` when the two are
    // joined.
    std::string head = a.substr(0, 9);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "/GAMEDIR:")
      gameDir = workingDir / a.substr(9);
    else
      what.push_back(a);
  }
  std::error_code ec;
  // A word that reads as a node number is taken as one even if a directory has that name. A
  // directory given alone overrides an earlier /GAMEDIR:. With `ec`, a failed lookup counts as no
  // directory instead of throwing.
  if (what.size() == 1 && !platform::nodeNumberOf(what[0]) && fs::is_directory(workingDir / what[0], ec)) {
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
  if (auto node = platform::nodeNumberOf(what[0]))
    return watchNode(platform::localChannelPath(gameDir, *node), gameDir, "Node " + what[0], inFd, outFd);
  // A channel's path is resolved against the working directory and its parent serves as the game
  // directory, so /GAMEDIR: has no effect here.
  const fs::path path = workingDir / what[0];
  const auto node = platform::nodeOfLocalChannel(path);
  return watchNode(path, path.parent_path(), node ? "Node " + std::to_string(*node) : "The node at " + path.string(),
                   inFd, outFd);
}

}  // namespace grapplon::monitor
