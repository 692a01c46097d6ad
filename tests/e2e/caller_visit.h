// A whole visit as a newcomer plays it, for the end-to-end tests: the caller answers
// whichever known question the door asks next.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door_process.h"

namespace grapplon::testing {

// What a caller types to play a whole visit as a newcomer: create a wrestler, wrestle the
// first opponent and forfeit at once, look at the scoreboard, quit to the BBS. The caller
// answers whichever known question shows up next, so the number of pauses on the way
// does not matter.
struct Visit {
  std::string enter = "\r";  // what the caller's ENTER key sends
  std::string wrestlerName = "Hulk Hogwash\r";
  std::function<void(CallerEnd&)> atFirstMainMenu;
  bool stopAtThePin = false;  // the visit ends for the caller once the referee counts
  // The answers to the illegal-object table, one each time it is shown (the last one
  // repeats).
  std::vector<std::string> objectAnswers = {"1"};
};

::testing::AssertionResult playWholeVisit(CallerEnd& caller, const Visit& v = {});

}  // namespace grapplon::testing
