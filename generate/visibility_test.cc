/*
 * Checks the rectangle searches behind picture hiding and the slot planners built on them, from
 * small to large: hand-written layouts, then random ones compared with a painted pixel grid, then
 * whole slot lists in draw order. Rectangles are left, bottom, right, top with right and top
 * exclusive, so two that share an edge value leave no gap between them. Expected results are
 * exact, which holds only while a search stays within its work budget.
 */
#include "generate/visibility.h"

#include <gtest/gtest.h>

#include <random>

namespace tilora {
namespace {

// The near misses carry the weight here: a gap one column wide, x 15 to 16, or an open centre of 2
// x 2 pixels must already turn the answer to false.
TEST(VisibilityTest, CoverageByUnionOfRectangles) {
  const PixelRect query{10, 10, 20, 20};
  struct Case {
    const char* name;
    std::vector<PixelRect> rects;
    bool covered;
  } cases[] = {
      {"nothing", {}, false},
      {"one larger", {{0, 0, 30, 30}}, true},
      {"exactly", {{10, 10, 20, 20}}, true},
      {"one column short", {{10, 10, 19, 20}}, false},
      {"two halves", {{10, 10, 15, 20}, {15, 10, 20, 20}}, true},
      {"two halves with a gap", {{10, 10, 15, 20}, {16, 10, 20, 20}}, false},
      {"four quadrants", {{0, 0, 15, 15}, {15, 0, 30, 15}, {0, 15, 15, 30}, {15, 15, 30, 30}}, true},
      {"ring without its centre",
       {{0, 0, 30, 14}, {0, 16, 30, 30}, {0, 0, 14, 30}, {16, 0, 30, 30}},
       false},
      {"disjoint", {{30, 30, 40, 40}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CoveredByUnion(query, c.rects), c.covered) << c.name;
  EXPECT_TRUE(CoveredByUnion(PixelRect{}, {})) << "an empty query is covered";
}

TEST(VisibilityTest, AgreesWithAPixelCountOnRandomLayouts) {
  // A fixed seed repeats the same layouts on each run, so the trial number in a failure message is
  // enough to find the layout again.
  std::mt19937 random(7);
  constexpr int kSize = 40;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<PixelRect> rects(random() % 12);
    std::vector<bool> painted(kSize * kSize, false);
    for (PixelRect& r : rects) {
      r.left = random() % kSize;
      r.bottom = random() % kSize;
      // A rectangle may reach past the grid, up to 64, and is painted only up to kSize. The query
      // is clamped to the grid, so the unpainted rest cannot matter.
      r.right = r.left + 1 + random() % 25;
      r.top = r.bottom + 1 + random() % 25;
      for (std::int64_t y = r.bottom; y < std::min<std::int64_t>(r.top, kSize); ++y)
        for (std::int64_t x = r.left; x < std::min<std::int64_t>(r.right, kSize); ++x)
          painted[y * kSize + x] = true;
    }
    PixelRect query;
    query.left = random() % kSize;
    query.bottom = random() % kSize;
    query.right = std::min<std::int64_t>(kSize, query.left + 1 + random() % 15);
    query.top = std::min<std::int64_t>(kSize, query.bottom + 1 + random() % 15);
    bool expected = true;
    // Starts inside out so that the first unpainted pixel sets all four sides through min and max.
    PixelRect bounds{kSize, kSize, 0, 0};  // of the pixels left unpainted
    for (std::int64_t y = query.bottom; y < query.top; ++y) {
      for (std::int64_t x = query.left; x < query.right; ++x) {
        expected = expected && painted[y * kSize + x];
        if (painted[y * kSize + x]) continue;
        bounds = PixelRect{std::min(bounds.left, x), std::min(bounds.bottom, y),
                           std::max(bounds.right, x + 1), std::max(bounds.top, y + 1)};
      }
    }
    ASSERT_EQ(CoveredByUnion(query, rects), expected) << "trial " << trial;
    // With no unpainted pixel the box is still 40, 40, 0, 0, while UncoveredBounds returns a
    // default rectangle; the comparison needs the same form of empty.
    if (bounds.Empty()) bounds = PixelRect{};
    const PixelRect got = UncoveredBounds(query, rects);
    ASSERT_EQ(got, bounds) << "trial " << trial << ": " << got.left << "," << got.bottom << ","
                           << got.right << "," << got.top << " for " << bounds.left << ","
                           << bounds.bottom << "," << bounds.right << "," << bounds.top;
  }
}

TEST(VisibilityTest, OnlySlotsCoveredByLaterSlotsAreHidden) {
  // Slot 0 lies under slot 2; slot 1 peeks out; slot 3 draws nothing; slot 4 is on top.
  std::vector<std::optional<SlotFootprint>> slots = {
      SlotFootprint{{10, 10, 20, 20}, {10, 10, 20, 20}},
      SlotFootprint{{0, 0, 12, 12}, {0, 0, 12, 12}},
      SlotFootprint{{5, 5, 25, 25}, {8, 8, 22, 22}},
      std::nullopt,
      SlotFootprint{{20, 20, 30, 30}, {20, 20, 30, 30}},
  };
  const std::vector<bool> expected = {false, true, true, false, true};
  EXPECT_EQ(PlanVisibleSlots(slots), expected);
  // The pictures' own pixels that show: the slots' picture rectangles are their covers here.
  for (auto& slot : slots) {
    if (slot) slot->picture = slot->covers;
  }
  const std::vector<PixelRect> shown = PlanShownPictures(slots);
  // Slot 2 loses its corner from 20 to 22 to slot 4, but the L shape left over has the same
  // bounding box, so its full rectangle is expected.
  const std::vector<PixelRect> expectedShown = {
      {}, {0, 0, 12, 12}, {8, 8, 22, 22}, {}, {20, 20, 30, 30}};
  EXPECT_EQ(shown, expectedShown);
  // A ring over slot 0's picture leaves its centre to show.
  const std::vector<std::optional<SlotFootprint>> ring = {
      SlotFootprint{{0, 0, 30, 30}, {0, 0, 30, 30}, {0, 0, 30, 30}},
      SlotFootprint{{0, 0, 30, 14}, {0, 0, 30, 14}, {0, 0, 30, 14}},
      SlotFootprint{{0, 16, 30, 30}, {0, 16, 30, 30}, {0, 16, 30, 30}},
      SlotFootprint{{0, 0, 14, 30}, {0, 0, 14, 30}, {0, 0, 14, 30}},
      SlotFootprint{{17, 0, 30, 30}, {17, 0, 30, 30}, {17, 0, 30, 30}},
  };
  EXPECT_EQ(PlanShownPictures(ring)[0], (PixelRect{14, 14, 17, 16}));
}

}  // namespace
}  // namespace tilora
