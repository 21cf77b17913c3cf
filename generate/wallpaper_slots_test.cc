/*
 * Checks that the speed-ups of slot drawing leave the saved wallpapers unchanged, byte for byte.
 * The fixture fills a source folder with generated pictures, and a helper performs one complete
 * run into a fresh output folder and hands back the saved files. For each settings variant the
 * test makes a reference run with both speed-ups off, then repeats it with each alone and with
 * both. The comparison holds only because every run starts from the same pictures, settings and
 * generator seeds.
 */
#include "generate/wallpaper_slots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "generate/random.h"
#include "generate/run.h"
#include "imagelib/imagelib.h"
#include "testsupport/run_fixtures.h"

namespace tilora {
namespace {

// Writes |count| pictures of mixed kinds and sizes whose pixels vary with position, so that any
// misplaced or missing pixel shows in the wallpaper.
void WriteMixedPictures(const std::string& folder, int count) {
  std::mt19937 random(5);
  for (int i = 0; i < count; ++i) {
    // Widths run from 6 to 155 and heights from 6 to 115, so some pictures can exceed the 128x96
    // wallpaper while others cover only a corner of it.
    const std::int32_t width = 6 + random() % 150;
    const std::int32_t height = 6 + random() % 110;
    const std::size_t stride = RowStride(width, 24);
    std::vector<std::uint8_t> pixels(stride * height, 0xEE);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        std::uint8_t* p = pixels.data() + y * stride + x * 3;
        // The cast wraps modulo 256: x = 50 in picture 2 gives 250 + 62 = 312, stored as 56. The
        // terms in i make pictures differ from each other at the same position.
        p[0] = static_cast<std::uint8_t>(x * 5 + i * 31);
        p[1] = static_cast<std::uint8_t>(y * 7 + i * 17);
        p[2] = static_cast<std::uint8_t>((x ^ y) * 3 + i);
      }
    }
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    const ImageHandle image = ImgCreate(header, pixels.data());
    ASSERT_NE(image, 0u);
    // Starting at 100 keeps every number three digits long, so the names p100 to p140 sort in the
    // order they were written.
    const std::string base = folder + "/p" + std::to_string(100 + i);
    switch (i % 4) {
      case 0: ASSERT_TRUE(ImgSaveBmp(base + ".bmp", image).ok()); break;
      case 1: ASSERT_TRUE(ImgSaveJpeg(base + ".jpg", image, 90).ok()); break;
      case 2: ASSERT_TRUE(ImgSavePng(base + ".png", image).ok()); break;
      case 3: ASSERT_TRUE(ImgSaveGif(base + ".gif", image).ok()); break;
    }
    ImgFree(image);
  }
  std::ofstream(folder + "/notes.txt") << "not a picture\n";
}

class WallpaperSlotsTest : public RunFixture {
 protected:
  void SetUp() override { WriteMixedPictures(source_, 41); }

  // Makes the wallpapers of |settings| with |tuning| from a fixed seed; returns their bytes.
  std::vector<std::string> Make(WallpaperSettings settings, const RunTuning& tuning,
                                const std::function<void(int, WallpaperSettings&)>& onSlot) {
    // The counter gives each run its own folder (out1, out2, ...), so no run overwrites or picks
    // up another's files.
    const std::string output = root_.MakeFolder("out" + std::to_string(++runs_));
    settings.sourceFolder = source_;
    settings.outputFolder = output;
    RecordingObserver observer;
    RunSetup setup;
    setup.backgroundFolder = program_;
    setup.startTime = kJune5;
    setup.tuning = tuning;
    setup.generators = RandomGenerators::Seeded(77, 77);
    WallpaperRun run(observer, settings, setup);
    WallpaperSettings window = settings;  // changed as a window would, and handed to the run
    if (onSlot) {
      // Called from inside Execute, so the captured locals must outlive that call. The window
      // settings are never reset between slots: a change made at slot 4 is still there when slot
      // 13 adds its own.
      observer.onSlot = [&](int slot) {
        onSlot(slot, window);
        run.ChangeSettings(window);
      };
    }
    const RunOutcome outcome = run.Execute();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns
    // one.
    EXPECT_TRUE(outcome.foldersChecked) << (observer.events.empty() ? "" : observer.events.front());
    std::vector<std::string> files;
    for (const std::string& path : observer.saved) files.push_back(FileBytes(path));
    return files;
  }

  int runs_ = 0;
};

// Culling covered pictures and decoding ahead change no byte of any wallpaper, over pictures that
// cover each other heavily, of every kind and many sizes, with frames, shadows at several
// distances, both tones, shrinking on and off, and settings changed during a run.
TEST_F(WallpaperSlotsTest, SkippingAndDecodingAheadMakeTheSameFiles) {
  WallpaperSettings base = DefaultSettings();
  base.width = 128;
  base.height = 96;
  base.count = 2;
  base.formatIndex = 0;  // BMP: every pixel compared
  base.pictureLimit = 40;
  struct Case {
    const char* name;
    std::function<void(WallpaperSettings&)> change;
    std::function<void(int, WallpaperSettings&)> onSlot;
  } cases[] = {
      {"defaults", [](WallpaperSettings&) {}, nullptr},
      {"no shrink, frame 3, distance 7, grey",
       [](WallpaperSettings& s) {
         s.allowShrink = 0, s.frameWidth = 3, s.shadowDistance = 7, s.tone = Tone::kGrey;
       },
       nullptr},
      {"no frame, distance 23, sepia, ratio 0.37",
       [](WallpaperSettings& s) {
         s.whiteFrame = 0, s.shadowDistance = 23, s.tone = Tone::kSepia, s.shrinkRatio = 0.37;
       },
       nullptr},
      {"no shadow, in list order, not centred",
       [](WallpaperSettings& s) { s.shadow = 0, s.randomOrder = 0, s.centreTop = 0; }, nullptr},
      {"fitted to a quarter, centred on top",
       [](WallpaperSettings& s) { s.fitPercent = 25, s.centreTop = 1; }, nullptr},
      {"a limit past 255",
       [](WallpaperSettings& s) { s.pictureLimit = 300, s.shadowDistance = 3; }, nullptr},
      {"settings changed during the run",
       [](WallpaperSettings&) {},
       [](int slot, WallpaperSettings& s) {
         // These changes arrive while drawing is under way, when a tuned run may already have
         // planned placements and decoded pictures under the earlier settings.
         if (slot == 4) s.shrinkRatio = 0.8, s.frameWidth = 1;
         if (slot == 13) s.allowShrink = 0, s.shadowDistance = 31;
         if (slot == 22) s.whiteFrame = 0, s.centreTop = 0, s.tone = Tone::kSepia;
       }},
  };
  const RunTuning plain{false, false};
  const RunTuning tunings[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    WallpaperSettings settings = base;
    c.change(settings);
    const std::vector<std::string> expected = Make(settings, plain, c.onSlot);
    // Stops here if the reference run saved too little; otherwise two empty lists would compare as
    // equal and the case would pass without testing anything.
    ASSERT_EQ(expected.size(), 2u) << c.name;
    for (const RunTuning& tuning : tunings) {
      const std::vector<std::string> files = Make(settings, tuning, c.onSlot);
      ASSERT_EQ(files.size(), expected.size()) << c.name;
      for (std::size_t i = 0; i < files.size(); ++i) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(files[i] == expected[i])
            << c.name << ": wallpaper " << i << " differs with skipping "
            << tuning.skipHiddenPictures << ", decoding ahead " << tuning.decodeAhead;
      }
    }
  }
}

}  // namespace
}  // namespace tilora
