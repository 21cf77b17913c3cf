#include "generate/wallpaper_pixels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compose/test_pictures.h"
#include "generate/random.h"
#include "generate/run.h"
#include "generate/wallpaper_record.h"
#include "testsupport/run_fixtures.h"

namespace tilora {
namespace {

using testing_support::WriteSolidPicture;

// A canvas view of |width| x |height| whose pixel (x, row from the top) encodes its position:
// blue 10 * x + row, green 7 * row, red 200 - x. Rows are stored bottom first, padded by 2.
struct PositionPixels {
  PositionPixels(std::int32_t width, std::int32_t height) : width(width), height(height) {
    stride = width * 3 + 2;
    bytes.assign(static_cast<std::size_t>(stride) * height, 0xEE);
    for (std::int32_t row = 0; row < height; ++row) {
      std::uint8_t* line = &bytes[static_cast<std::size_t>(height - 1 - row) * stride];
      for (std::int32_t x = 0; x < width; ++x) {
        line[x * 3] = static_cast<std::uint8_t>(10 * x + row);
        line[x * 3 + 1] = static_cast<std::uint8_t>(7 * row);
        line[x * 3 + 2] = static_cast<std::uint8_t>(200 - x);
      }
    }
  }
  CanvasPixels View() const { return CanvasPixels{bytes.data(), width, height, stride}; }
  std::int32_t width, height, stride;
  std::vector<std::uint8_t> bytes;
};

TEST(ScaleDownPixelsTest, EachPixelIsTheRoundedMeanOfFourSamplesOfItsBlock) {
  const struct {
    std::int32_t width, height, maxWidth, maxHeight, factor;
  } cases[] = {
      {4, 3, 4, 3, 1},   // fits: copied, turned top row first and red first
      {5, 3, 2, 2, 3},   // the width decides; edge blocks cut short
      {7, 5, 3, 9, 3},   // 7 / 3 rounds up
      {6, 8, 6, 3, 3},   // the height decides
      {17, 9, 2, 2, 9},  // samples at 2 and 6 of each block, at rows 2 and 6
  };
  for (const auto& c : cases) {
    const PositionPixels source(c.width, c.height);
    const SnapshotImage image = ScaleDownPixels(source.View(), c.maxWidth, c.maxHeight);
    const std::int32_t width = (c.width + c.factor - 1) / c.factor;
    const std::int32_t height = (c.height + c.factor - 1) / c.factor;
    ASSERT_EQ(image.width, width) << c.width << "x" << c.height;
    ASSERT_EQ(image.height, height) << c.width << "x" << c.height;
    ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(width * height * 3));
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        int sums[3] = {0, 0, 0};
        const int count = 4;
        for (const std::int32_t rowStep : {c.factor / 4, 3 * c.factor / 4}) {
          for (const std::int32_t columnStep : {c.factor / 4, 3 * c.factor / 4}) {
            const std::int32_t row = std::min(c.height - 1, y * c.factor + rowStep);
            const std::int32_t column = std::min(c.width - 1, x * c.factor + columnStep);
            sums[0] += 200 - column;
            sums[1] += 7 * row;
            sums[2] += 10 * column + row;
          }
        }
        for (int channel = 0; channel < 3; ++channel) {
          const int expected = (sums[channel] + count / 2) / count;
          const int got = image.rgb[static_cast<std::size_t>((y * width + x) * 3 + channel)];
          EXPECT_EQ(got, expected) << c.width << "x" << c.height << " at x " << x << ", y " << y
                                   << ", channel " << channel;
        }
      }
    }
  }
  EXPECT_EQ(ScaleDownPixels(CanvasPixels{}, 10, 10).width, 0);
  EXPECT_EQ(ScaleDownPixels(PositionPixels(4, 4).View(), 0, 10).rgb.size(), 0u);
}

// Keeps what a run hands over: a copy of each wallpaper composed, and the snapshots.
class KeepingObserver : public RecordingObserver {
 public:
  void WallpaperComposed(std::uint32_t serial, const CanvasPixels& pixels) override {
    events.push_back("composed " + std::to_string(serial));
    composed.push_back(WallpaperPixels::CopyOf(pixels));
  }
  void CanvasSnapshot(const SnapshotImage& image) override {
    snapshots.push_back(image);
    snapshotAtSlot.push_back(slotsBegun);
  }
  std::vector<WallpaperPixels> composed;
  std::vector<SnapshotImage> snapshots;
  std::vector<int> snapshotAtSlot;  // the slots begun when each snapshot came
};

class WallpaperPixelsRunTest : public RunFixture {
 protected:
  void SetUp() override {
    settings_.width = 400;
    settings_.height = 300;
    settings_.count = 1;
    settings_.pictureLimit = 100;
    settings_.frameWidth = 4;
    for (int i = 0; i < 8; ++i) {
      WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", 60 + 9 * i, 50 + 5 * i,
                        TestPictureColour(i));
    }
  }

  // A run of |setup| from kJune5 seeded with |seed|, reporting to |observer|.
  RunOutcome RunWith(RunObserver& observer, RunSetup setup, std::uint32_t seed) {
    setup.backgroundFolder = program_;
    setup.startTime = kJune5;
    setup.generators = RandomGenerators::FromSeed(seed);
    WallpaperRun run(observer, settings_, setup);
    return run.Execute();
  }
};

// A wallpaper composed without a save, then saved from its pixels, is the file a run with the
// same seed writes (the seed is all `--seed N` gives the command-line program's run).
TEST_F(WallpaperPixelsRunTest, ComposedThenSavedIsTheFileARunWithTheSeedWrites) {
  for (const std::int32_t format : {0, 2}) {  // BMP, PNG
    SCOPED_TRACE(format);
    settings_.formatIndex = format;
    KeepingObserver preview;
    RunSetup composeOnly;
    composeOnly.saveWallpapers = false;
    const RunOutcome outcome = RunWith(preview, composeOnly, 4242);
    EXPECT_TRUE(OutputNames().empty()) << "a wallpaper only composed writes nothing";
    EXPECT_EQ(outcome.wallpapersWritten, 0u);
    EXPECT_FALSE(outcome.cancelled);
    ASSERT_EQ(preview.composed.size(), 1u);
    EXPECT_EQ(preview.events.back(), "ended");
    EXPECT_EQ(preview.composed[0].width, 400);

    // Another seed is another arrangement.
    KeepingObserver other;
    RunWith(other, composeOnly, 4243);
    ASSERT_EQ(other.composed.size(), 1u);
    EXPECT_NE(other.composed[0].bgr, preview.composed[0].bgr);

    TempFolder state;
    const SaveResult saved =
        SaveWallpaperPixels(preview.composed[0], kJune5, 0, settings_, state.path());
    ASSERT_TRUE(saved.status.ok()) << saved.status.detail();
    // A preview saved is the program's own wallpaper, as a run's is.
    const std::vector<RecordedWallpaper> recorded = WallpaperRecord(state.path()).Read();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].path, ResolvedFilePath(saved.path));
    const std::string previewBytes = FileBytes(saved.path);
    std::filesystem::remove(saved.path);

    KeepingObserver full;
    RunWith(full, RunSetup(), 4242);
    ASSERT_EQ(full.saved.size(), 1u);
    EXPECT_EQ(full.saved[0], saved.path) << "the same name";
    EXPECT_EQ(FileBytes(full.saved[0]), previewBytes);
    ASSERT_EQ(full.composed.size(), 1u);
    EXPECT_EQ(full.composed[0].bgr, preview.composed[0].bgr);
    std::filesystem::remove(full.saved[0]);
  }
}

TEST_F(WallpaperPixelsRunTest, PixelsOfNoCanvasSizeAreNotSaved) {
  WallpaperPixels odd;
  odd.width = 6;
  odd.height = 4;
  odd.bgr.assign(6 * 4 * 3, 0);
  const SaveResult saved = SaveWallpaperPixels(odd, kJune5, 0, settings_, "");
  EXPECT_EQ(saved.status.kind(), ErrorKind::kInvalidArgument);
  EXPECT_TRUE(OutputNames().empty());
}

// Snapshots come between pictures once the interval has passed, scaled to fit, and leave the
// files as they are without them.
TEST_F(WallpaperPixelsRunTest, SnapshotsComeBetweenPicturesAndChangeNoFile) {
  settings_.count = 2;
  KeepingObserver plain;
  RunWith(plain, RunSetup(), 77);
  ASSERT_EQ(plain.saved.size(), 2u);
  std::vector<std::string> plainBytes;
  for (const std::string& path : plain.saved) {
    plainBytes.push_back(FileBytes(path));
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(plain.snapshots.empty()) << "no interval, no snapshot";

  KeepingObserver live;
  // Each slot takes longer than the interval, so every slot after the first of a wallpaper
  // brings one.
  live.onSlot = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };
  RunSetup setup;
  // The slots' pace comes from the observer's slot reports, which a save overlapped with the next
  // wallpaper holds back: saved first, every wallpaper's slots keep that pace.
  setup.tuning.overlapSaves = false;
  setup.snapshotInterval = std::chrono::milliseconds(1);
  setup.snapshotWidth = 100;
  setup.snapshotHeight = 100;
  RunWith(live, setup, 77);
  ASSERT_EQ(live.saved.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(FileBytes(live.saved[i]), plainBytes[i]) << i;
  EXPECT_EQ(live.snapshots.size(), 2u * 7u);
  for (const SnapshotImage& image : live.snapshots) {
    EXPECT_EQ(image.width, 100);  // 400x300 by a factor of 4
    EXPECT_EQ(image.height, 75);
  }
  // The last snapshot of a wallpaper shows what the composed canvas shows, but for the last
  // picture: it differs from the scaled-down finished wallpaper.
  const SnapshotImage finished = ScaleDownPixels(live.composed.back().View(), 100, 100);
  EXPECT_NE(live.snapshots.back().rgb, finished.rgb);
}

}  // namespace
}  // namespace tilora
