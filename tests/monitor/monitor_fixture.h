// The door's side of a node's channel in one process: a real channel for a temporary
// game directory, a console with the monitor as its front end, and the test as the
// sysop's monitor on the other end. The door's side is driven by calling present() and
// collectKeys() as the door's input loop does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "monitor/front_end.h"
#include "platform/local_channel.h"
#include "platform/wait.h"
#include "support/temp_dir.h"

namespace grapplon::testing {

// True when a wait on `handle` would end within `seconds` (0: at once).
inline bool signalled(platform::WaitHandle handle, double seconds = 0) {
  const platform::Waitable w{handle};
  return platform::waitForAny({&w, 1}, seconds);
}

// The sysop's end of one connection.
class MonitorEnd {
 public:
  MonitorEnd(const std::filesystem::path& channel, char first)
      : door_(platform::connectLocalChannel(channel, channel.parent_path()).connection) {
    if (door_ && first != 0) door_->sendAll(std::string(1, first));
  }
  bool connected() const { return door_ != nullptr; }
  void close() { door_.reset(); }
  void send(const std::string& bytes) { door_->sendAll(bytes); }

  // Takes what the door has sent so far and returns the messages it completes.
  std::vector<monitor::MessageReader::Message> take() {
    for (;;) {
      std::string bytes;
      const auto got = door_->receive(bytes, 65536);
      if (got == platform::LocalConnection::Got::bytes) {
        raw_ += bytes;
        reader_.feed(bytes);
        continue;
      }
      if (got == platform::LocalConnection::Got::closed) closed_ = true;
      break;
    }
    std::vector<monitor::MessageReader::Message> out;
    while (auto m = reader_.next()) out.push_back(std::move(*m));
    return out;
  }
  bool closedByDoor() const { return closed_; }
  const std::string& raw() const { return raw_; }

 private:
  std::unique_ptr<platform::LocalConnection> door_;
  monitor::MessageReader reader_;
  std::string raw_;
  bool closed_ = false;
};

class MonitorFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override { attach(); }

  void attach() {
    std::string why;
    auto front = monitor::MonitorFrontEnd::listen(
        channel, [this] { return status; }, why);
    ASSERT_TRUE(front) << why;
    monitorFront = front.get();
    console.setFrontEnd(std::move(front));
  }
  // What the door's input loop does before and after each wait.
  std::deque<platform::Key> doorPass() {
    console.present();
    std::deque<platform::Key> keys;
    console.frontEnd().collectKeys(keys);
    return keys;
  }
  // True when the door's wait would end at once.
  bool doorWouldWake() { return signalled(console.inputHandle()); }

  TempDir dir;
  std::filesystem::path channel = platform::localChannelPath(dir.path(), 7);
  monitor::NodeStatus status{7, "Joe Caller", 42};
  platform::LocalConsole console;
  monitor::MonitorFrontEnd* monitorFront = nullptr;
};

}  // namespace grapplon::testing
