// Benchmarks of the generation run: the sort of the picture list, the folder walk, one run.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generate/picture_search.h"
#include "generate/random.h"
#include "generate/run.h"
#include "generate/wallpaper_pixels.h"
#include "imagelib/imagelib.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// Paths as a camera folder tree holds them, in the order a walk might give them.
std::vector<std::string> CameraPaths(std::int64_t count) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t scrambled = (i * 7919) % count;
    paths.push_back("/home/user/Pictures/" + std::to_string(2000 + scrambled % 25) + "/IMG_" +
                    std::to_string(scrambled) + (scrambled % 2 ? ".JPG" : ".png"));
  }
  return paths;
}

void BM_SortPathList(benchmark::State& state) {
  const std::vector<std::string> paths = CameraPaths(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> list = paths;
    SortPathList(&list);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortPathList)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A tree of 100 folders of 1,000 empty files each: the walk and the one sort of 100,000 paths.
void BM_SearchFolder100000Files(benchmark::State& state) {
  TempFolder root;
  for (int d = 0; d < 100; ++d) {
    const std::string folder = root.MakeFolder("Folder " + std::to_string(d));
    for (int f = 0; f < 1000; ++f) std::ofstream(folder + "/IMG_" + std::to_string(f) + ".JPG");
  }
  for (auto _ : state) {
    std::vector<std::string> list;
    SearchFolder("*.*", root.path(), true, &list, nullptr);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_SearchFolder100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// One 1920 x 1080 BMP wallpaper of 30 pictures of 640 x 480 with frame, shadow and shrink.
void BM_RunOneWallpaper(benchmark::State& state) {
  TempFolder root;
  const std::string source = root.MakeFolder("pictures"), output = root.MakeFolder("walls");
  std::vector<std::uint8_t> pixels(RowStride(640, 24) * 480);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31);
  BitmapInfoHeader header;
  header.width = 640;
  header.height = 480;
  header.sizeImage = static_cast<std::uint32_t>(pixels.size());
  const ImageHandle image = ImgCreate(header, pixels.data());
  for (int i = 0; i < 30; ++i) {
    if (!ImgSaveBmp(source + "/p" + std::to_string(i) + ".bmp", image).ok()) {
      state.SkipWithError("cannot write the pictures");
      ImgFree(image);
      return;
    }
  }
  ImgFree(image);

  WallpaperSettings settings;
  settings.sourceFolder = source;
  settings.outputFolder = output;
  settings.count = 1;
  settings.pictureLimit = 100;
  settings.width = 1920;
  settings.height = 1080;
  settings.whiteFrame = settings.shadow = settings.allowShrink = settings.randomOrder = 1;
  settings.frameWidth = 10;
  settings.shadowDistance = 10;
  settings.shrinkRatio = 0.5;
  settings.centreTop = 1;
  for (auto _ : state) {
    RunObserver quiet;  // reports nothing
    WallpaperSettings record = settings;
    RunSetup setup;
    setup.generators = RandomGenerators::Seeded(1, 1);
    setup.backgroundFolder = root.MakeFolder("program");
    const RunOutcome outcome = RunGeneration(quiet, record, setup);
    if (outcome.failed || outcome.wallpapersFailed != 0) state.SkipWithError("the run failed");
  }
}
BENCHMARK(BM_RunOneWallpaper)->Unit(benchmark::kMillisecond);

// One live-preview snapshot of a 1920x1080 canvas, as the window asks for them (800x500 at
// most): what each snapshot costs the run's thread.
void BM_SnapshotOfAFullHdCanvas(benchmark::State& state) {
  std::vector<std::uint8_t> plane(1920u * 1080u * 3u);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(i * 7);
  const CanvasPixels pixels{plane.data(), 1920, 1080, 1920 * 3};
  for (auto _ : state) {
    SnapshotImage image = ScaleDownPixels(pixels, 800, 500);
    benchmark::DoNotOptimize(image.rgb.data());
  }
}
BENCHMARK(BM_SnapshotOfAFullHdCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tilora
