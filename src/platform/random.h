// The game's source of chance: uniform numbers in [0, 1) that can be reseeded from the
// time of day. Tests put a scripted source in its place.
#pragma once

#include <cstdint>
#include <random>

namespace grapplon::platform {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform number r with 0 <= r < 1.
  virtual double next() = 0;
  // Starts the sequence again from `seed` (the time of day in seconds, with fraction).
  virtual void reseed(double seed) = 0;
};

class MersenneRandom final : public RandomSource {
 public:
  explicit MersenneRandom(uint64_t seed = 5489u) : engine_(seed) {}
  double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
  void reseed(double seed) override {
    engine_.seed(static_cast<uint64_t>(seed * 1000003.0) ^ 0x9E3779B97F4A7C15ull);
  }

 private:
  std::mt19937_64 engine_;
};

// One fixed sequence whatever the reseeds ask: a run whose chances are the same every
// time (the bench's scripted matches).
class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(uint64_t seed) : engine_(seed) {}
  double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
  void reseed(double) override {}

 private:
  std::mt19937_64 engine_;
};

}  // namespace grapplon::platform
