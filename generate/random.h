// The run's two process-wide pseudo-random generators: the simple one (shuffle) and MT19937 (positions).
#pragma once

#include <cstdint>
#include <random>

namespace tilora {

// The simple 15-bit generator: state = state * 214013 + 2531011 (mod 2^32), yielding bits 16..30.
class SimpleRandom {
 public:
  explicit SimpleRandom(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  // Returns a number from 0 to 32767.
  int Draw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

// The process's generators; seeded once by the host, never reseeded, running on between runs.
// Used from the run's thread only.
SimpleRandom& ShuffleGenerator();
std::mt19937& PositionGenerator();

// Seeds both generators: the simple one with |shuffleSeed|, MT19937 with |positionSeed|.
void SeedGenerators(std::uint32_t shuffleSeed, std::uint32_t positionSeed);

}  // namespace tilora
