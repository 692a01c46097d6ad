/*
 * Serves numbers from a list through a cursor that only moves forward.
 */
#include "support/scripted_random.h"

#include <stdexcept>
#include <string>

namespace grapplon::testing {

double ScriptedRandom::next() {
  if (next_ >= values_.size()) {
    throw std::logic_error("ScriptedRandom ran out after " + std::to_string(values_.size()) + " numbers");
  }
  return values_[next_++];
}

double ScriptedRandom::forRoll(int x) {
  if (x < 1 || x > 10) throw std::logic_error("a roll is 1-10");
  // Roll 3 gives 0.35, while 10 takes the lowest tenth, 0.05.
  return x == 10 ? 0.05 : (x + 0.5) / 10.0;
}

}  // namespace grapplon::testing
