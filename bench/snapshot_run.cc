// A whole run as the window makes it, with or without its live preview, for paired timings:
//   snapshot_run SOURCE OUTPUT SEED INTERVAL_MS
// makes three 1920x1080 JPEG wallpapers of the pictures of SOURCE (and its sub-folders) into
// OUTPUT, seeded with SEED, the other settings the defaults; with INTERVAL_MS above 0 the run hands
// a snapshot of the canvas at most every INTERVAL_MS and each finished wallpaper scaled down, as
// the window's preview takes them; with 0 it runs as tilora-cli --seed SEED does.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generate/random.h"
#include "generate/run.h"
#include "settings/settings.h"

namespace {

class PreviewObserver : public tilora::RunObserver {
 public:
  void CanvasSnapshot(const tilora::SnapshotImage& image) override {
    kept_ = image;  // the window copies each snapshot into an image of its own
    ++snapshots;
  }
  void WallpaperComposed(std::uint32_t, const tilora::CanvasPixels& pixels) override {
    if (preview) kept_ = tilora::ScaleDownPixels(pixels, 800, 500);
  }
  bool preview = false;
  int snapshots = 0;

 private:
  tilora::SnapshotImage kept_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: snapshot_run SOURCE OUTPUT SEED INTERVAL_MS\n");
    return 2;
  }
  tilora::WallpaperSettings settings = tilora::DefaultSettings();
  settings.sourceFolder = argv[1];
  settings.outputFolder = argv[2];
  settings.includeSubfolders = true;
  settings.width = 1920;
  settings.height = 1080;
  settings.formatIndex = 1;  // JPEG
  settings.count = 3;
  argv += 1;
  tilora::RunSetup setup;
  setup.generators = tilora::RandomGenerators::FromSeed(
      static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  setup.snapshotInterval = std::chrono::milliseconds(std::atoi(argv[3]));
  setup.snapshotWidth = 800;
  setup.snapshotHeight = 500;
  PreviewObserver observer;
  observer.preview = setup.snapshotInterval.count() > 0;
  const tilora::RunOutcome outcome = tilora::RunGeneration(observer, settings, setup);
  std::fprintf(stderr, "%u written, %d snapshots\n", outcome.wallpapersWritten, observer.snapshots);
  return outcome.wallpapersWritten > 0 ? 0 : 1;
}
