/*
 * Pins the exact draws of SimpleRandom and their range, since a changed sequence would alter the
 * shuffle a given seed makes.
 */
#include "generate/random.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

TEST(SimpleRandomTest, FollowsTheLinearCongruentialRule) {
  SimpleRandom generator(1);
  // state 1 -> 2745024 -> 1210316419 -> ...; bits 16..30 of each new state.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(generator.Draw(), expected[i]) << "draw " << i;
}

TEST(SimpleRandomTest, DrawsStayWithin15Bits) {
  SimpleRandom generator(0xdeadbeef);
  for (int i = 0; i < 100000; ++i) {
    int v = generator.Draw();
    // ASSERT ends the test at the first bad draw instead of repeating the failure.
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

}  // namespace
}  // namespace tilora
