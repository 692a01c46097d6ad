// The front end of a console that has no terminal of its own (the caller has the door's
// standard input/output, or there is no terminal at all): the node's screen is offered
// on the node's channel (platform/local_channel.h: "node<N>.sock" in the game directory,
// a named pipe on Windows), so that the sysop can watch it from any terminal with
// `grapplon --monitor N` and use the sysop keys from there. One monitor watches at a
// time; only the door's own user (or the administrator) may connect. The door never
// waits for a monitor: one that falls behind or goes away is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/protocol.h"
#include "platform/local_channel.h"
#include "platform/local_console.h"

namespace grapplon::monitor {

// Who is on the node right now, for the list query and the "already watched" notice.
using MonitorStatusProvider = std::function<monitor::NodeStatus()>;

class MonitorFrontEnd final : public platform::ConsoleFrontEnd {
 public:
  // Output a monitor may have queued and not yet taken before it is dropped (the
  // system's own buffer comes on top of this).
  static constexpr size_t kMaxBacklog = 16 * monitor::kFrameSize;
  // Connections that have not yet said what they want; an older one goes when more come.
  static constexpr size_t kMaxUndecided = 4;

  // Listens on the channel `channel`; nullptr (with `why` set) when it cannot.
  static std::unique_ptr<MonitorFrontEnd> listen(const std::filesystem::path& channel,
                                                 MonitorStatusProvider status, std::string& why);
  // Sends what the monitor has not yet seen and the end of the session, closes every
  // connection and removes the channel.
  ~MonitorFrontEnd() override;
  MonitorFrontEnd(const MonitorFrontEnd&) = delete;
  MonitorFrontEnd& operator=(const MonitorFrontEnd&) = delete;

  // Takes new connections and the monitor's keys, and sends the monitor the screen when
  // it changed since the last frame (or the monitor is new).
  void present(const platform::TextScreen& screen) override;
  void collectKeys(std::deque<platform::Key>& keys) override;
  // The channel's one handle, signalled when a connection, a key or room for pending
  // output arrives.
  platform::WaitHandle inputHandle() const override { return listener_->waitHandle(); }
  // The monitor is no terminal of the door's: no command shell can run on it.
  bool interactive() const override { return false; }
  // Only a watching monitor sees the screen; one that connects is sent it whole.
  bool screenSeen() const override { return watched(); }

  bool watched() const { return watcher_.connection != nullptr; }
  const std::filesystem::path& channel() const { return path_; }

 private:
  MonitorFrontEnd(std::filesystem::path path, std::unique_ptr<platform::LocalListener> listener,
                  MonitorStatusProvider status);

  using Connection = std::unique_ptr<platform::LocalConnection>;
  struct Watcher {
    Connection connection;
    std::string out;  // bytes the socket has not taken yet
    bool wantsFrame = false;
    uint64_t shownVersion = 0;
    uint64_t bellsSeen = 0;
    monitor::KeyReader keys;
  };

  void service();
  void acceptAll();
  // True when the connection is done with (answered, or gone).
  bool decide(Connection& connection);
  void readKeys();
  void queue(std::string bytes);
  void flush();
  void dropWatcher();
  void sendFrameIfDue(const platform::TextScreen& screen);
  std::string nodeText() const;

  std::filesystem::path path_;
  std::unique_ptr<platform::LocalListener> listener_;
  MonitorStatusProvider status_;
  std::vector<Connection> undecided_;
  Watcher watcher_;
  std::deque<platform::Key> keys_;
  // The screen last presented: the console's own, which outlives its front end.
  const platform::TextScreen* screen_ = nullptr;
};

// The door's monitor for `node` in `gameDir`, or nullptr when the socket cannot be set up
// (the door then runs headless, as it would without the monitor).
std::unique_ptr<platform::ConsoleFrontEnd> makeMonitorFrontEnd(const std::filesystem::path& gameDir, int node,
                                                     MonitorStatusProvider status);

}  // namespace grapplon::monitor
