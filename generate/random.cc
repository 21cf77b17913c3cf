#include "generate/random.h"

namespace tilora {

SimpleRandom& ShuffleGenerator() {
  static SimpleRandom generator;
  return generator;
}

std::mt19937& PositionGenerator() {
  static std::mt19937 generator;  // 5489 until seeded, as the published algorithm
  return generator;
}

void SeedGenerators(std::uint32_t shuffleSeed, std::uint32_t positionSeed) {
  ShuffleGenerator().Seed(shuffleSeed);
  PositionGenerator().seed(positionSeed);
}

}  // namespace tilora
