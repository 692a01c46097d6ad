// A source of chance for tests: hands out the given numbers in order and notes every
// reseed, so a test decides each roll and sees when the game reseeded.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/random.h"

namespace grapplon::testing {

class ScriptedRandom final : public platform::RandomSource {
 public:
  ScriptedRandom() = default;
  explicit ScriptedRandom(std::initializer_list<double> values) : values_(values) {}

  // The next scripted number; running out is a test fault and throws std::logic_error.
  double next() override;
  void reseed(double seed) override { seeds_.push_back(seed); }

  void add(double r) { values_.push_back(r); }
  void add(std::initializer_list<double> rs) { values_.insert(values_.end(), rs); }
  // A number that makes the game's 1-10 roll come out as `x`.
  static double forRoll(int x);
  void addRoll(int x) { add(forRoll(x)); }
  void addRolls(std::initializer_list<int> xs) {
    for (int x : xs) addRoll(x);
  }
  // `count` copies of `r` (e.g. the 375 draws of one crowd reaction).
  void addRepeated(std::size_t count, double r) { values_.insert(values_.end(), count, r); }

  std::size_t used() const { return next_; }
  std::size_t left() const { return values_.size() - next_; }
  const std::vector<double>& seeds() const { return seeds_; }

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
  std::vector<double> seeds_;
};

}  // namespace grapplon::testing
