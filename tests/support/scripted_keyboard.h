// The sysop's keyboard in a test: keys pressed at moments of virtual time, arriving as
// the clock reaches them (the wait for input wakes for each), and a front end that can
// pretend to be a real terminal.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/local_console.h"
#include "support/test_session.h"
#include "support/virtual_clock.h"

namespace grapplon::testing {

class ScriptedKeyboard final : public platform::ConsoleFrontEnd {
 public:
  ScriptedKeyboard(VirtualClock& clock, bool interactive) : clock_(clock), interactive_(interactive) {
    wakeId_ = clock_.addWakeSource([this]() -> std::optional<double> {
      if (keys_.empty()) return std::nullopt;
      return keys_.front().first;
    });
  }
  ~ScriptedKeyboard() override { clock_.removeWakeSource(wakeId_); }

  // The sysop presses `key` `seconds` from now (keys stay in the order they were added).
  void after(double seconds, platform::Key key) { keys_.emplace_back(clock_.steady() + seconds, key); }
  // The same for a key text: one character, or byte 0 and a scan code.
  void after(double seconds, std::string_view key) { after(seconds, platform::keyOfText(key)); }

  void present(const platform::TextScreen&) override {}
  void collectKeys(std::deque<platform::Key>& out) override {
    while (!keys_.empty() && keys_.front().first <= clock_.steady()) {
      out.push_back(keys_.front().second);
      keys_.pop_front();
    }
  }
  bool interactive() const override { return interactive_; }
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }

  int suspends = 0, resumes = 0;

 private:
  VirtualClock& clock_;
  bool interactive_;
  std::deque<std::pair<double, platform::Key>> keys_;
  int wakeId_ = 0;
};

inline ScriptedKeyboard& installKeyboard(TestSession& s, bool interactive = false) {
  auto kb = std::make_unique<ScriptedKeyboard>(s.clock, interactive);
  ScriptedKeyboard& ref = *kb;
  s.console.setFrontEnd(std::move(kb));
  return ref;
}

}  // namespace grapplon::testing
