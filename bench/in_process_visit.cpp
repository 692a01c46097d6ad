/*
 * Plays a scripted caller's visit against the game loop inside a test session. The closure from
 * visit runs once on the exact line and then once on the lean one, and both runs share one State.
 * The exact run records the answers, the typing waits and the hang-up wait; of these the lean run
 * reads back only the last, so the exact run has to come first.
 */
#include "in_process_visit.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "door/switches.h"
#include "game/game_context.h"
#include "game/screen_loop.h"
#include "platform/random.h"
#include "support/door_start.h"
#include "support/door_sys_text.h"

namespace grapplon::bench {

namespace fs = std::filesystem;

InProcessVisit::InProcessVisit(CallerPlan plan, bool ansi, std::string userName) : state_(std::make_shared<State>()) {
  state_->plan = std::move(plan);
  state_->ansi = ansi;
  state_->userName = std::move(userName);
}

void InProcessVisit::typeAt(std::string label, std::vector<std::string> pieces) {
  state_->typeAtLabel = std::move(label);
  state_->pieces = std::move(pieces);
  // The hang-up point serves as the place to stop: the observer types the pieces there before it
  // hangs up.
  state_->plan.hangUpAt = state_->typeAtLabel;
}

size_t InProcessVisit::waitOf(const std::string& label, size_t nth) const {
  // nth counts from 0 and goes down only on a matching label: with nth 1 the first match lowers it
  // to 0 and the second is returned.
  for (const Answer& a : state_->answered)
    if (a.label == label && nth-- == 0) return a.wait;
  throw std::runtime_error("the visit had no " + label);
}

testing::LeanVisit InProcessVisit::visit() const {
  return [st = state_](testing::TestSession& s, bool lean) {
    for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
      fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, s.dir / name);
    testing::DoorSysFields fields;
    fields.userName = st->userName;
    s.dir.write("DOOR.SYS", testing::doorSysText(fields));
    s.dir.write("door.cfg", testing::doorConfig((s.dir / "DOOR.SYS").string()));
    if (st->prepare) st->prepare(s.dir.path());
    std::optional<platform::LineRequest> request;
    testing::useFakeLine(s, request);
    s.ctx.switches = door::parseCommandLine(lean ? "door.cfg /LEAN" : "door.cfg", s.env);
    if (st->ansi) s.line.answer("\x1b[6n", "\x1b[24;80R");
    if (!lean) {
      st->answered.clear();
      st->typedAt.clear();
    }
    ScriptedCaller caller(st->plan);
    size_t waits = 0, typed = 0;
    // The caller acts at the start of each wait. In the lean run its keys come from the
    // exact run (the line replays them) and it hangs up where that one did.
    const int id = s.clock.addWaitObserver([&] {
      ++waits;
      if (lean) {
        if (st->hangUpWait != 0 && waits >= st->hangUpWait) s.line.hangUp();
        return;
      }
      if (!caller.hangUpNow()) {
        const size_t before = caller.answered().size();
        const std::string keys = caller.next(s.line.sent());
        for (size_t i = before; i < caller.answered().size(); ++i)
          st->answered.push_back({caller.answered()[i].label, waits, caller.answered()[i].offset});
        if (!keys.empty()) s.line.type(keys);
        // The call to next may have just reached the question to stop at; control then falls
        // through, and the first piece is typed at this same wait.
        if (!caller.hangUpNow()) return;
      }
      if (typed < st->pieces.size()) {
        s.line.type(st->pieces[typed++]);
        st->typedAt.push_back(waits);
        return;
      }
      st->hangUpWait = waits;
      s.line.hangUp();
    });
    // The observer refers to locals of this function. Declared after them, the guard is destroyed
    // before them, even when runGame throws.
    struct Remove {
      testing::VirtualClock& clock;
      int id;
      ~Remove() { clock.removeWaitObserver(id); }
    } remove{s.clock, id};
    platform::FixedRandom rng(11);
    game::GameContext g(s.ctx, rng);
    game::runGame(g, game::Screen::startUp);
  };
}

}  // namespace grapplon::bench
