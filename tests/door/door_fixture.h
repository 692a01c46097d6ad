// Helpers shared by the door's session tests: a keyboard whose keys arrive at moments of
// virtual time (and can pretend to be a real terminal), and starting a TestSession from
// a configuration file and a drop file with its fake line as the caller's line.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "door/caller_line.h"
#include "door/startup.h"
#include "door/time_watch.h"
#include "platform/errors.h"
#include "platform/local_console.h"
#include "support/door_sys_text.h"
#include "support/test_session.h"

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
  void after(double seconds, std::string key) {
    keys_.emplace_back(clock_.steady() + seconds, std::move(key));
  }

  void present(const platform::TextScreen&) override {}
  void collectKeys(std::deque<std::string>& out) override {
    while (!keys_.empty() && keys_.front().first <= clock_.steady()) {
      out.push_back(std::move(keys_.front().second));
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
  std::deque<std::pair<double, std::string>> keys_;
  int wakeId_ = 0;
};

inline ScriptedKeyboard& installKeyboard(TestSession& s, bool interactive = false) {
  auto kb = std::make_unique<ScriptedKeyboard>(s.clock, interactive);
  ScriptedKeyboard& ref = *kb;
  s.console.setFrontEnd(std::move(kb));
  return ref;
}

// The session's fake line becomes the line doorStartUp opens; the request it was asked
// for is kept in `request`.
inline void useFakeLine(TestSession& s, std::optional<platform::LineRequest>& request) {
  s.ctx.makeLine = [&s, &request](const platform::LineRequest& r) {
    request = r;
    return std::move(s.ctx.transport);
  };
}

// The fake line as doorStartUp leaves it: open, with the carrier watch armed.
inline void armCarrierWatch(TestSession& s) {
  s.ctx.carrierWatchArmed = true;
  s.ctx.onCarrierLost = [&s] { door::carrierLost(s.ctx); };
}

// Runs `f`, which must end the session; returns the exit code it ended with.
template <typename F>
int sessionEndOf(F&& f) {
  try {
    f();
  } catch (const platform::SessionEnd& end) {
    return end.exitCode;
  }
  ADD_FAILURE() << "the session did not end";
  return -1;
}

}  // namespace grapplon::testing
