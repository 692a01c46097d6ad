// What the match tests share: the caller's own wrestler as a raw roster record, a
// session with a scripted source of chance, a console front end that keeps what the
// sysop saw at every wait, and a stepper that runs the match screens one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/caller_turn.h"
#include "game/match_setup.h"
#include "game/opponent_turn.h"
#include "game/pin_result.h"
#include "platform/local_console.h"
#include "platform/text_screen.h"
#include "support/roster_bytes.h"
#include "support/scripted_random.h"
#include "support/test_session.h"

namespace grapplon::testing::match {

// The caller's own wrestler, owned by "Joe Caller": Evil, Brass Knuckles.
RawRecord joeSlam();

// Keeps a copy of the local screen each time the door is about to wait and the screen
// has changed since the last copy.
class SnapshotFrontEnd final : public platform::ConsoleFrontEnd {
 public:
  explicit SnapshotFrontEnd(std::vector<platform::TextScreen>& shots) : shots_(shots) {}
  void present(const platform::TextScreen& screen) override;
  void collectKeys(std::deque<platform::Key>&) override {}

 private:
  std::vector<platform::TextScreen>& shots_;
  uint64_t lastVersion_ = ~0ull;
};

// A row of a screen copy as CP437 text.
std::string rowText(const platform::TextScreen& screen, int row);
// CP437 bytes from UTF-8 text (box and block characters written as themselves).
std::string cp437(std::string_view utf8);

class MatchSession {
 public:
  explicit MatchSession(SessionOptions options = {});

  TestSession s;
  ScriptedRandom rng;
  game::GameContext g;
  std::vector<platform::TextScreen> shots;

  // Writes player.dat with these records; the caller's wrestler is record `playerRecordNo`.
  void writeRoster(const std::vector<RawRecord>& records, int playerRecordNo);
  std::string storedRecord(int n) const;
  // Runs one match screen and returns the next.
  game::Screen step(game::Screen screen);
  // Runs from `first` until the next screen would be `stop`; returns the count of steps.
  int runUntil(game::Screen first, game::Screen stop);
};

}  // namespace grapplon::testing::match
