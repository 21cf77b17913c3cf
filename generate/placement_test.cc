/*
 * Pins the placement arithmetic to worked numbers, mostly on a 1024 x 768 canvas, and the shuffle
 * to the exact number of draws it takes. The draws are counted by stepping a second generator from
 * the same seed and comparing the two states, so a draw too many or too few shows even when the
 * order looks right.
 */
#include "generate/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tilora {
namespace {

// Shrunk by 0.5, 300 x 200 becomes 150 x 100, giving (1024 - 150) / 2 = 437 and (768 - 100) / 2 =
// 334. For 101 x 75 the truncation comes twice: 50 x 37 first, then 731 / 2 = 365 for y.
TEST(CentredPositionTest, CentresByTheShrunkSizeWithTruncatingDivision) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    // When false, the ratio beside it must have no effect.
    bool allowShrink;
    double ratio;
    Position expected;
  } cases[] = {
      {"300x200 at full size", 300, 200, false, 0.5, {362, 284}},
      {"300x200 shrunk by 0.5", 300, 200, true, 0.5, {437, 334}},
      {"1501 wide: -477 / 2 is -238", 1501, 200, false, 0.5, {-238, 284}},
      {"ratio exactly 1", 300, 200, true, 1.0, {362, 284}},
      {"odd shrunk sizes truncate", 101, 75, true, 0.5, {487, 365}},
      {"ratio 0 from a hand-edited file: full size", 300, 200, true, 0.0, {362, 284}},
      {"negative ratio: full size", 300, 200, true, -2.0, {362, 284}},
      {"ratio above 1: full size", 300, 200, true, 3.0, {362, 284}},
      {"ratio not a number: full size", 300, 200, true, std::nan(""), {362, 284}},
      {"larger than the canvas both ways", 2000, 1000, false, 0.5, {-488, -116}},
  };
  for (const Case& c : cases) {
    const Position p = CentredPosition(1024, 768, c.width, c.height, c.allowShrink, c.ratio);
    EXPECT_EQ(p, c.expected) << c.name << ": got " << p.x << ", " << p.y;
  }
}

// The largest draws show why the remainder is unsigned: 0xFFFFFFFF mod 1124 is 315, so x is 215.
// Taken as a signed -1 it would give -101, left of the lowest position allowed.
TEST(RandomPositionTest, SpansMinusSToTheCanvasEdgeWithUnsignedRemainders) {
  // A picture 200 high at ratio 0.5 on 1024 x 768: s = 100, so x = r1 mod 1124 - 100 and
  // y = r2 mod 868 - 100, whatever the picture's width.
  struct Case {
    const char* name;
    std::uint32_t r1, r2;
    Position expected;
  } cases[] = {
      {"smallest", 0, 0, {-100, -100}},
      {"largest", 1123, 867, {1023, 767}},
      {"wrapping", 1124, 868, {-100, -100}},
      {"largest draws",
       0xFFFFFFFFu,
       0xFFFFFFFFu,
       {static_cast<std::int32_t>(0xFFFFFFFFu % 1124) - 100,
        static_cast<std::int32_t>(0xFFFFFFFFu % 868) - 100}},
      {"a draw above 2^31 stays positive",
       0x80000000u,
       0x80000000u,
       {static_cast<std::int32_t>(0x80000000u % 1124) - 100,
        static_cast<std::int32_t>(0x80000000u % 868) - 100}},
  };
  for (const Case& c : cases) {
    const Position p = RandomPosition(1024, 768, 200, 0.5, c.r1, c.r2);
    EXPECT_EQ(p, c.expected) << c.name << ": got " << p.x << ", " << p.y;
  }
}

TEST(RandomPositionTest, RatiosOutsideTheRangeUseTheFullHeight) {
  // 1.0 is a valid ratio and stands here as the result the others must equal.
  for (double ratio : {0.0, -0.5, 2.0, std::nan(""), 1.0}) {
    EXPECT_EQ(RandomPosition(1024, 768, 200, ratio, 0, 0), (Position{-200, -200})) << ratio;
    // At full height s = 200, so the spans are 1224 and 968, and these are the largest remainders.
    EXPECT_EQ(RandomPosition(1024, 768, 200, ratio, 1223, 967), (Position{1023, 767})) << ratio;
  }
  // A tiny canvas still has a span: s = 0 for a picture 1 high at 0.5.
  EXPECT_EQ(RandomPosition(4, 4, 1, 0.5, 7, 9), (Position{3, 1}));
}

// Entry i holds i, so a value tells the position it started from.
std::vector<std::int32_t> Identity(std::size_t n) {
  std::vector<std::int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

TEST(ShufflePictureOrderTest, DrawsTenNumbersPerPicture) {
  for (std::size_t n : {0u, 1u, 2u, 10u, 33u}) {
    SimpleRandom generator(12345), reference(12345);
    std::vector<std::int32_t> order = Identity(n);
    ShufflePictureOrder(&order, &generator);
    // Five rounds per picture with two indices each. For n = 0 nothing is drawn; for n = 1 both
    // indices are 0 and nothing moves, yet ten numbers are still used up.
    for (std::size_t i = 0; i < 10 * n; ++i) reference.Draw();
    EXPECT_EQ(generator.state(), reference.state()) << "n = " << n;
    std::vector<std::int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Identity(n)) << "a permutation, n = " << n;
    if (n == 1) {
      EXPECT_EQ(order, Identity(1));
    }
  }
}

TEST(ShufflePictureOrderTest, ContinuesFromTheGivenOrder) {
  SimpleRandom generator(7);
  std::vector<std::int32_t> first = Identity(10);
  ShufflePictureOrder(&first, &generator);
  // Were the first order still the identity, continuing from it and starting afresh would give the
  // same result and the check below would prove nothing.
  ASSERT_NE(first, Identity(10));
  // The second shuffle rearranges the first one's order, not a fresh one.
  SimpleRandom copy = generator;
  std::vector<std::int32_t> second = first, fromFresh = Identity(10);
  ShufflePictureOrder(&second, &generator);
  ShufflePictureOrder(&fromFresh, &copy);
  std::vector<std::int32_t> composed(10);
  // Both shuffles take the same draws and so make the same swaps by position. If fromFresh[0] is
  // 4, the entry now first came from position 4, so second[0] must be first[4].
  for (std::size_t i = 0; i < 10; ++i) composed[i] = first[static_cast<std::size_t>(fromFresh[i])];
  EXPECT_EQ(second, composed);
}

// Up to 32,768 pictures a swap takes one draw per index; beyond, two (30 bits), so that every
// position can be reached.
TEST(ShufflePictureOrderTest, LargeFoldersDrawWiderAndReachEveryPosition) {
  struct Case {
    std::size_t n;
    std::size_t drawsPerPicture;
  } cases[] = {{32768, 10}, {32769, 20}, {40000, 20}};
  for (const Case& c : cases) {
    SimpleRandom generator(99), reference(99);
    std::vector<std::int32_t> order = Identity(c.n);
    ShufflePictureOrder(&order, &generator);
    for (std::size_t i = 0; i < c.drawsPerPicture * c.n; ++i) reference.Draw();
    EXPECT_EQ(generator.state(), reference.state()) << "n = " << c.n;
    std::size_t movedHigh = 0;
    // One 15-bit draw reaches index 32767 at most, so without the second draw no entry from here
    // on could move and the count would stay 0.
    for (std::size_t i = 32768; i < order.size(); ++i) {
      movedHigh += order[i] != static_cast<std::int32_t>(i);
    }
    if (c.n > 32768) {
      // For 32,769 the bound is 1 / 2 = 0, so the single high entry must have moved; for 40,000
      // more than 3,616 of 7,232 must have.
      EXPECT_GT(movedHigh, (c.n - 32768) / 2) << "n = " << c.n;
    }
  }
}

}  // namespace
}  // namespace tilora
