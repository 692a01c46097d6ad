// A clock for tests: time stands still until something waits, and every wait jumps
// straight to its end (or to the moment a scripted byte is due). No test sleeps.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace grapplon::testing {

class VirtualClock final : public platform::Clock {
 public:
  // Starts at the given local date and time.
  explicit VirtualClock(int year = 1996, int month = 3, int day = 15, int hour = 10, int minute = 0, int second = 0);

  platform::CivilTime now() const override;
  double steady() const override { return t_; }
  void delay(double seconds) override;
  void wait(std::span<const platform::Waitable> waitables, double timeoutSeconds) override;

  void advance(double seconds);
  // Steps the wall clock alone by `seconds` (either way), as an NTP correction or the
  // change to or from summer time does; the steady count does not move.
  void stepWall(double seconds) { wallStep_ += seconds; }
  void set(int hour, int minute, int second, double fraction = 0.0);

  // Something that can bring input: says when (on the steady count) it will next have a
  // byte ready, or nullopt. A wait ends at the earliest such moment; a source given a
  // handle only when that handle is waited on for input.
  using WakeSource = std::function<std::optional<double>()>;
  int addWakeSource(WakeSource s, platform::WaitHandle handle = platform::kNoWaitHandle) {
    sources_.push_back({++lastId_, std::move(s), handle});
    return lastId_;
  }
  void removeWakeSource(int id) { std::erase_if(sources_, [id](const auto& s) { return s.id == id; }); }

  // Called at the start of every wait (delay or wait): a test double can check
  // what holds whenever the door waits.
  int addWaitObserver(std::function<void()> f) {
    observers_.push_back({++lastId_, std::move(f)});
    return lastId_;
  }
  void removeWaitObserver(int id) { std::erase_if(observers_, [id](const auto& s) { return s.first == id; }); }

  // Counts of the waits, for tests that show the door does not spin.
  int waitCalls() const { return waitCalls_; }
  double delayedSeconds() const { return delayed_; }
  // A session that runs longer than this on virtual time is stuck: wait throws.
  void setLimit(double seconds) { limit_ = seconds; }

 private:
  long long epochAtStart_;  // seconds, read as a local time
  double t_ = 0;
  double wallStep_ = 0;
  struct Source {
    int id;
    WakeSource due;
    platform::WaitHandle handle;
  };
  std::vector<Source> sources_;
  std::vector<std::pair<int, std::function<void()>>> observers_;
  void waitBegins() {
    for (auto& o : observers_) o.second();
  }
  int lastId_ = 0;
  int waitCalls_ = 0;
  double delayed_ = 0;
  double limit_ = 7 * 86400.0;
};

struct VirtualTimeExceeded : std::runtime_error {
  VirtualTimeExceeded() : std::runtime_error("virtual time limit reached: the session is stuck") {}
};

}  // namespace grapplon::testing
