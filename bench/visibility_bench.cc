// Coverage planner speed: which of a wallpaper's slots can show, for stacks of shrunk photos.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "generate/placement.h"
#include "generate/visibility.h"

namespace tilora {
namespace {

constexpr std::int64_t kFrame = 10;
constexpr double kShrink = 0.5;

// The footprints of |count| photos stacked on a W x H canvas as a run lays them: shrunk sizes of
// about 800 x 600 to 2500 x 1800 (landscape and now and then portrait), random positions from the
// position generator, the top one centred, a 10 pixel frame and a shadow of one pixel per layer.
std::vector<std::optional<SlotFootprint>> PhotoStack(std::int64_t canvasWidth,
                                                     std::int64_t canvasHeight, int count,
                                                     std::uint32_t seed) {
  std::mt19937 positions(seed);
  std::mt19937 sizes(seed ^ 0x9e3779b9u);
  std::uniform_int_distribution<std::int64_t> widthDraw(800, 2500);
  constexpr double kAspects[] = {3.0 / 4.0, 2.0 / 3.0, 10.0 / 16.0, 9.0 / 16.0};
  std::uniform_int_distribution<int> aspectDraw(0, 3);
  std::uniform_int_distribution<int> portraitDraw(0, 5);
  const PixelRect canvas{0, 0, canvasWidth, canvasHeight};

  std::vector<std::optional<SlotFootprint>> slots;
  slots.reserve(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    std::int64_t shrunkWidth = widthDraw(sizes);
    std::int64_t shrunkHeight = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(static_cast<double>(shrunkWidth) * kAspects[aspectDraw(sizes)]),
        600, 1800);
    if (portraitDraw(sizes) == 0) std::swap(shrunkWidth, shrunkHeight);
    // Original sizes as the header gives them; the placement shrinks them itself.
    const std::int64_t width = shrunkWidth * 2;
    const std::int64_t height = shrunkHeight * 2;

    Position at;
    if (j == count - 1) {
      at = CentredPosition(canvasWidth, canvasHeight, width, height, true, kShrink);
    } else {
      const std::uint32_t r1 = positions();
      const std::uint32_t r2 = positions();
      at = RandomPosition(canvasWidth, canvasHeight, height, kShrink, r1, r2);
    }
    // Framed rectangle, and the shadow: moved right and down by up to j pixels (the layer
    // difference over the background), one column and row past the frame, cut off below
    // row y + f - h.
    const PixelRect framed{at.x - kFrame, at.y - kFrame, at.x + shrunkWidth + kFrame,
                           at.y + shrunkHeight + kFrame};
    const std::int64_t reach = j;
    const PixelRect touched{framed.left,
                            std::max(framed.bottom - reach, at.y + kFrame - shrunkHeight),
                            framed.right + 1 + reach, framed.top + 1};
    slots.push_back(SlotFootprint{touched.Intersect(canvas), framed.Intersect(canvas)});
  }
  return slots;
}

// Arguments: canvas width, canvas height, number of pictures.
void BM_PlanVisibleSlots(benchmark::State& state) {
  const auto slots =
      PhotoStack(state.range(0), state.range(1), static_cast<int>(state.range(2)), 1);
  std::int64_t visible = 0;
  for (auto _ : state) {
    const std::vector<bool> plan = PlanVisibleSlots(slots);
    visible = std::count(plan.begin(), plan.end(), true);
    benchmark::DoNotOptimize(visible);
  }
  state.counters["visible"] = static_cast<double>(visible);
  state.SetItemsProcessed(state.iterations() * state.range(2));
}
BENCHMARK(BM_PlanVisibleSlots)
    ->ArgNames({"W", "H", "pictures"})
    ->Args({9600, 9600, 255})
    ->Args({1920, 1080, 255})
    ->Args({1920, 1080, 100})
    ->Unit(benchmark::kMicrosecond);

// The same stacks over many seeds: the planner's cost varies with how the pictures overlap.
void BM_PlanVisibleSlotsManySeeds(benchmark::State& state) {
  std::vector<std::vector<std::optional<SlotFootprint>>> stacks;
  for (std::uint32_t seed = 1; seed <= 32; ++seed) {
    stacks.push_back(
        PhotoStack(state.range(0), state.range(1), static_cast<int>(state.range(2)), seed));
  }
  std::int64_t visible = 0;
  for (auto _ : state) {
    for (const auto& slots : stacks) {
      const std::vector<bool> plan = PlanVisibleSlots(slots);
      visible += std::count(plan.begin(), plan.end(), true);
    }
    benchmark::DoNotOptimize(visible);
  }
  state.counters["visible_mean"] =
      static_cast<double>(visible) / static_cast<double>(state.iterations() * stacks.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stacks.size()));
}
BENCHMARK(BM_PlanVisibleSlotsManySeeds)
    ->ArgNames({"W", "H", "pictures"})
    ->Args({9600, 9600, 255})
    ->Args({1920, 1080, 255})
    ->Unit(benchmark::kMillisecond);

// What decoding only the rows that can show would save: of the pictures that can show, the share
// of their rows (in bands of 8, a JPEG block row) wholly covered by the pictures drawn after
// them. Such rows need not be decoded; the rest must be.
void BM_HiddenRowsOfVisibleSlots(benchmark::State& state) {
  constexpr std::int64_t kBand = 8;
  std::int64_t rows = 0, hiddenRows = 0;
  for (auto _ : state) {
    rows = hiddenRows = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      const auto slots =
          PhotoStack(state.range(0), state.range(1), static_cast<int>(state.range(2)), seed);
      const std::vector<bool> plan = PlanVisibleSlots(slots);
      std::vector<PixelRect> later;
      for (std::size_t j = slots.size(); j-- > 0;) {
        if (!slots[j]) continue;
        const PixelRect& picture = slots[j]->covers;
        if (plan[j]) {
          for (std::int64_t bottom = picture.bottom; bottom < picture.top; bottom += kBand) {
            const std::int64_t top = std::min(bottom + kBand, picture.top);
            rows += top - bottom;
            if (CoveredByUnion(PixelRect{picture.left, bottom, picture.right, top}, later)) {
              hiddenRows += top - bottom;
            }
          }
        }
        later.push_back(picture);
      }
    }
    benchmark::DoNotOptimize(hiddenRows);
  }
  state.counters["hidden_row_share"] =
      rows == 0 ? 0.0 : static_cast<double>(hiddenRows) / static_cast<double>(rows);
}
BENCHMARK(BM_HiddenRowsOfVisibleSlots)
    ->ArgNames({"W", "H", "pictures"})
    ->Args({9600, 9600, 255})
    ->Args({1920, 1080, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilora
