// The run's two pseudo-random generators: the simple one (shuffle) and MT19937 (positions).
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

// The two generators of one run, a value: a run owns its own, seeded from two numbers, and a
// program that wants its runs to draw on from one to the next hands each run the generators the
// run before ended with.
struct RandomGenerators {
  SimpleRandom shuffle;      // decides the shuffle
  std::mt19937 position;     // decides the positions; 5489 until seeded, as the published algorithm

  // Both seeded: the simple one with |shuffleSeed|, MT19937 with |positionSeed| (its standard
  // 32-bit seeding).
  static RandomGenerators Seeded(std::uint32_t shuffleSeed, std::uint32_t positionSeed) {
    RandomGenerators generators;
    generators.shuffle.Seed(shuffleSeed);
    generators.position.seed(positionSeed);
    return generators;
  }

  // A run's generators from one seed, both seeded with it: what `tilora-cli --seed N` runs with,
  // and what the window's previews and runs start from, so a seed shown makes the same
  // wallpapers with the same settings in either program.
  static RandomGenerators FromSeed(std::uint32_t seed) { return Seeded(seed, seed); }
};

// A seed that differs from run to run and from process to process: the wall clock's seconds and
// nanoseconds mixed with the process id and |salt| (so the two generators of one run, salted 1
// and 2, get different seeds).
std::uint32_t FreshSeed(std::uint32_t salt);

}  // namespace tilora
