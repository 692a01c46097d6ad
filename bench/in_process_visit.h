// The scripted caller's visit played in process, on the virtual clock and the fake line
// of the test support, as a BBS starts the door (door.cfg, DOOR.SYS, the game's screens
// in the game directory) and with the door's chances fixed: the visit the game tests and
// the bench play on the door's exact stream and through the lean line
// (support/lean_pair.h). In the exact run the caller answers each question from what the
// door sent; it can also stop at one question and type there, a piece at each wait.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scripted_caller.h"
#include "support/lean_pair.h"

namespace grapplon::bench {

class InProcessVisit {
 public:
  // `userName`: the caller's name on the drop file.
  explicit InProcessVisit(CallerPlan plan, bool ansi = true, std::string userName = "Joe Caller");

  // At the question `label` the caller answers no more: it types `pieces` instead, one
  // at each wait from there, and then hangs up.
  void typeAt(std::string label, std::vector<std::string> pieces);

  // Called with the game directory before the door starts (a roster written there).
  void prepare(std::function<void(const std::filesystem::path&)> f) { state_->prepare = std::move(f); }

  // The visit, for playExactThenLean.
  testing::LeanVisit visit() const;

  // From the exact run: the wait (counted from 1) at which the caller answered each
  // question, in order (the piece of that index is what the door sent after the
  // answer), and the waits at which the pieces of typeAt were typed.
  struct Answer {
    std::string label;
    size_t wait;
    size_t offset;  // where in the exact run's stream the question ended
  };
  const std::vector<Answer>& answered() const { return state_->answered; }
  const std::vector<size_t>& typedAt() const { return state_->typedAt; }
  // The wait of the `nth` answer to `label`; throws when there is none.
  size_t waitOf(const std::string& label, size_t nth = 0) const;

 private:
  struct State {
    CallerPlan plan;
    bool ansi = true;
    std::string userName;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string typeAtLabel;
    std::vector<std::string> pieces;
    std::vector<Answer> answered;
    std::vector<size_t> typedAt;
    size_t hangUpWait = 0;  // in the exact run: the wait at which the caller hung up
  };
  std::shared_ptr<State> state_;
};

}  // namespace grapplon::bench
