// Compositing speed: one picture onto a busy canvas, and a background tiled over the largest one.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "compose/canvas.h"
#include "compose/compose.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

// A width x height 24-bit picture of varied colours. The caller frees it.
ImageHandle MakeBenchPicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  // The buffer takes its row length from RowStride, not width * 3, so that it has the row layout
  // of a 24-bit bitmap that ImgCreate is given.
  const std::size_t stride = RowStride(width, 24);
  std::vector<std::uint8_t> pixels(stride * height);
  // A fixed seed gives the same bytes on every run, which keeps timings comparable.
  std::mt19937 random(seed);
  for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(random());
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = 24;
  return ImgCreate(header, pixels.data());
}

WallpaperSettings BenchSettings(bool sepia) {
  WallpaperSettings settings;
  settings.whiteFrame = 1;
  settings.frameWidth = 10;
  settings.shadow = 1;
  settings.shadowDistance = 20;
  settings.tone = sepia ? Tone::kSepia : Tone::kNone;
  return settings;
}

// One 960 x 720 picture with frame and shadow at layer index 100, onto a 1920 x 1080 canvas
// that already holds 100 pictures (restored before every iteration, outside the timing).
void BM_DrawPicture(benchmark::State& state) {
  const WallpaperSettings settings = BenchSettings(state.range(0) != 0);
  Canvas canvas;
  if (!AllocateCanvas(&canvas, 1920, 1080).ok()) {
    state.SkipWithError("no canvas");
    return;
  }
  std::mt19937 random(7);
  // The loop index is both the layer and the picture's seed. Layers 0 to 99 are used up here,
  // leaving 100 for the timed picture. Subtracting half the size puts each picture's centre on the
  // canvas, so its edges may hang over: a width of 600 drawn at 0 starts at x = -300.
  for (int layer = 0; layer < 100; ++layer) {
    const std::int32_t w = 200 + static_cast<std::int32_t>(random() % 600);
    const std::int32_t h = 150 + static_cast<std::int32_t>(random() % 450);
    const ImageHandle picture = MakeBenchPicture(w, h, layer);
    DrawPicture(canvas, picture, settings, static_cast<std::int32_t>(random() % 1920) - w / 2,
                static_cast<std::int32_t>(random() % 1080) - h / 2, w, h, layer);
    ImgFree(picture);
  }
  const std::size_t pixels = canvas.PixelCount();
  // Copies of all three planes as the 100 pictures left them: three colour bytes and one layer
  // byte per pixel, the marks sized by ShadowMarkBytes().
  const std::vector<std::uint8_t> colour(canvas.colourPlane.get(),
                                         canvas.colourPlane.get() + pixels * 3);
  const std::vector<std::uint8_t> layers(canvas.layerPlane.get(), canvas.layerPlane.get() + pixels);
  const std::vector<std::uint8_t> marks(canvas.shadowMarks.get(),
                                        canvas.shadowMarks.get() + canvas.ShadowMarkBytes());
  const ImageHandle picture = MakeBenchPicture(960, 720, 100);
  for (auto _ : state) {
    // Without this restore, every iteration after the first would draw over its own earlier result
    // at the same layer.
    state.PauseTiming();
    std::memcpy(canvas.colourPlane.get(), colour.data(), colour.size());
    std::memcpy(canvas.layerPlane.get(), layers.data(), layers.size());
    std::memcpy(canvas.shadowMarks.get(), marks.data(), marks.size());
    state.ResumeTiming();
    // Centred: (1920 - 960) / 2 = 480 and (1080 - 720) / 2 = 180, so the picture and its 10 pixel
    // frame lie wholly on the canvas.
    DrawPicture(canvas, picture, settings, 480, 180, 960, 720, 100);
    benchmark::DoNotOptimize(canvas.colourPlane.get());
  }
  ImgFree(picture);
  // Counts the picture's own 691,200 pixels per iteration, without frame or shadow.
  state.SetItemsProcessed(state.iterations() * 960 * 720);
}
BENCHMARK(BM_DrawPicture)->Arg(0)->Arg(1)->ArgName("sepia")->Unit(benchmark::kMillisecond);

// A 640 x 480 background tiled over a 9600 x 9600 canvas.
void BM_TileBackground(benchmark::State& state) {
  WallpaperSettings settings;
  settings.tone = state.range(0) != 0 ? Tone::kSepia : Tone::kNone;
  Canvas canvas;
  if (!AllocateCanvas(&canvas, 9600, 9600).ok()) {
    state.SkipWithError("no canvas");
    return;
  }
  // This size divides the canvas evenly, 15 times across and 20 times down.
  const ImageHandle picture = MakeBenchPicture(640, 480, 1);
  BitmapInfoHeader header;
  ImgGetHeader(picture, &header);
  for (auto _ : state) {
    TileBackground(canvas, picture, settings, header);
    benchmark::DoNotOptimize(canvas.colourPlane.get());
  }
  ImgFree(picture);
  // Counts colour bytes only, 9600 * 9600 * 3 = 276,480,000 per iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(canvas.PixelCount()) * 3);
}
BENCHMARK(BM_TileBackground)->Arg(0)->Arg(1)->ArgName("sepia")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilora
