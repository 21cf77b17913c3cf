// The run's output fixed byte for byte: BMP wallpapers of a table of settings, seeds and settings
// handed to a running run, from pictures built in code, against their recorded hashes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compose/test_pictures.h"
#include "generate/random.h"
#include "generate/run.h"
#include "imagelib/imagelib.h"
#include "testsupport/recording_observer.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

using testing_support::MakePicture;

// Folds the bytes in one after another, XOR first and then the multiplication modulo 2^64, so
// their order counts as well as their values. Reading them as unsigned char keeps a byte such as
// 0xFF from being sign-extended across the whole hash. A file that does not open gives the
// starting value unchanged.
std::uint64_t Fnv1a(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The seed also names the case's output folder, so a new case needs a seed of its own. The hashes
// stand in the order the wallpapers are saved, and their number is checked too: a run that ends
// early or late fails.
struct GoldenCase {
  const char* name;
  std::uint32_t seed;
  std::function<void(WallpaperSettings&)> setUp;
  // Changes handed to the run at the slots it begins (counted over the run); may be empty.
  std::function<void(WallpaperSettings&, int slot)> midRun;
  bool background;
  std::vector<std::uint64_t> hashes;
};

TEST(RunGoldenTest, WallpapersKeepTheirBytes) {
  LocalTimeZone zone("UTC0");
  TempFolder root;
  const std::string source = root.MakeFolder("pictures");
  root.MakeFolder("pictures/sub");
  const std::string program = root.MakeFolder("program");
  const std::string plain = root.MakeFolder("plain");
  // Pictures whose pixels encode their position, of assorted sizes, as BMP and PNG.
  const std::int32_t sizes[][2] = {{120, 90}, {64, 200}, {333, 47},  {17, 17},  {250, 180},
                                   {90, 91},  {1, 1},    {400, 300}, {45, 301}, {128, 64}};
  // Pictures 2, 5 and 8 go to the sub-folder, odd numbers become PNG and even ones BMP. A case
  // therefore draws from 7 pictures without sub-folders and from 10 with them, and the slot
  // numbers in the mid-run cases depend on these counts.
  for (int i = 0; i < 10; ++i) {
    const ImageHandle image =
        MakePicture(sizes[i][0], sizes[i][1], 24, [i](std::int64_t j, std::int64_t k) {
          // The casts wrap modulo 256: with i = 2, j = 100 gives blue 300 - 256 = 44.
          return Bgr{static_cast<std::uint8_t>(j * (i + 1)), static_cast<std::uint8_t>(k + 30 * i),
                     static_cast<std::uint8_t>(j ^ k)};
        });
    ASSERT_NE(image, 0u);
    const std::string folder = i % 3 == 2 ? source + "/sub" : source;
    const std::string path = folder + "/p" + std::to_string(i) + (i % 2 ? ".png" : ".bmp");
    ASSERT_TRUE((i % 2 ? ImgSavePng(path, image) : ImgSaveBmp(path, image)).ok());
    ImgFree(image);
  }
  {
    // Only the program folder gets a background picture. The folder named plain stays empty, so a
    // case turns its background on or off by the folder it is given.
    const ImageHandle back = MakePicture(70, 50, 24);
    ASSERT_TRUE(ImgSaveBmp(program + "/back.bmp", back).ok());
    ImgFree(back);
  }

  const std::vector<GoldenCase> cases = {
      {"defaults", 1, [](WallpaperSettings&) {}, nullptr, false, {17040031174960245695ull}},
      {"background", 2, [](WallpaperSettings&) {}, nullptr, true, {4140440264812155284ull}},
      {"grey",
       3,
       [](WallpaperSettings& s) { s.tone = Tone::kGrey; },
       nullptr,
       true,
       {12239225007008502562ull}},
      {"sepia",
       4,
       [](WallpaperSettings& s) { s.tone = Tone::kSepia; },
       nullptr,
       false,
       {13253745221550620685ull}},
      {"no frame, no shadow",
       5,
       [](WallpaperSettings& s) { s.whiteFrame = false, s.shadow = false; },
       nullptr,
       false,
       {17452623803813996610ull}},
      {"wide frame, far shadow",
       6,
       [](WallpaperSettings& s) { s.frameWidth = 50, s.shadowDistance = 50; },
       nullptr,
       false,
       {8096737271470408810ull}},
      {"no shrink",
       7,
       [](WallpaperSettings& s) { s.allowShrink = false; },
       nullptr,
       false,
       {1444082349236409270ull}},
      {"shrink 0.13",
       8,
       [](WallpaperSettings& s) { s.shrinkRatio = 0.13; },
       nullptr,
       false,
       {15640284775886373377ull}},
      {"sub-folders, in order",
       9,
       [](WallpaperSettings& s) { s.includeSubfolders = true, s.randomOrder = false; },
       nullptr,
       false,
       {2606211834795370370ull}},
      {"not centred, limit 3, odd size",
       10,
       [](WallpaperSettings& s) {
         // The run rounds the size up to multiples of four, so 301 x 199 is drawn as 304 x 200.
         s.centreTop = false, s.pictureLimit = 3, s.width = 301, s.height = 199;
       },
       nullptr,
       true,
       {17627291767023728604ull}},
      {"two wallpapers",
       11,
       [](WallpaperSettings& s) { s.count = 2; },
       nullptr,
       true,
       {18195157548123882910ull, 5612046106490609557ull}},
      {"tone switched mid-run",
       12,
       [](WallpaperSettings& s) { s.count = 2; },
       [](WallpaperSettings& s, int slot) {
         if (slot == 2) s.tone = Tone::kSepia;  // from the second wallpaper
         if (slot == 7) s.tone = Tone::kGrey;   // after the last wallpaper: no effect
       },
       true,
       {15223079039526845284ull, 251260876930042419ull}},
      {"frame, shadow and shrink changed mid-run",
       13,
       [](WallpaperSettings& s) { s.count = 2, s.includeSubfolders = true; },
       [](WallpaperSettings& s, int slot) {
         // With sub-folders a wallpaper has 10 slots, 0 to 9. These four changes all fall within
         // the first wallpaper, so they show together in the second.
         if (slot == 1) s.frameWidth = 3;
         if (slot == 3) s.shadow = false;
         if (slot == 4) s.shrinkRatio = 0.9;
         if (slot == 6) s.allowShrink = false;
       },
       false,
       {11588344325509037146ull, 10352885570358859056ull}},
      {"limit, order and count changed mid-run",
       14,
       [](WallpaperSettings& s) { s.count = 3, s.includeSubfolders = true; },
       [](WallpaperSettings& s, int slot) {
         // The first wallpaper keeps its 10 slots, and the limit of 2 gives the second one slots
         // 10 and 11. What is changed there could show only in a third wallpaper, which the count
         // of 2 prevents, hence two hashes.
         if (slot == 0) s.pictureLimit = 2;
         if (slot == 10) s.randomOrder = false, s.centreTop = false;
         if (slot == 11) s.count = 2;
       },
       true,
       {1408006465368170119ull, 13557306456954061382ull}},
  };

  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = root.MakeFolder(std::string("out-") + std::to_string(c.seed));
    RecordingObserver observer;
    WallpaperSettings s;
    s.sourceFolder = source;
    s.outputFolder = output;
    s.count = 1;
    s.pictureLimit = 100;
    s.formatIndex = 0;
    s.width = 640;
    s.height = 480;
    s.whiteFrame = true;
    s.frameWidth = 10;
    s.shadow = true;
    s.shadowDistance = 10;
    s.allowShrink = true;
    s.shrinkRatio = 0.5;
    s.randomOrder = true;
    s.centreTop = true;
    s.customWidth = 640;
    s.customHeight = 480;
    // Applied after the common values, so that the case's own settings win.
    c.setUp(s);
    RunSetup setup;
    setup.backgroundFolder = c.background ? program : plain;
    setup.startTime = 1275714189;
    // The two seeds differ within a case, for example 3 and 22 for the grey one.
    setup.generators = RandomGenerators::Seeded(c.seed, c.seed * 7 + 1);
    // Copied before the run, because the mid-run changes are made in s itself.
    const WallpaperSettings unchanged = s;
    WallpaperRun run(observer, s, setup);
    if (c.midRun) {
      // Set once the run exists, as the callback hands the changed settings back to it while
      // Execute is working. The changes add up in s from slot to slot.
      observer.onSlot = [&](int slot) {
        c.midRun(s, slot);
        run.ChangeSettings(s);
      };
    }
    run.Execute();
    std::vector<std::uint64_t> hashes;
    for (const std::string& path : observer.saved) hashes.push_back(Fnv1a(path));
    // On a mismatch the message lists the computed hashes in the form the table uses.
    std::string printed;
    for (std::uint64_t h : hashes) printed += std::to_string(h) + "ull, ";
    EXPECT_EQ(hashes, c.hashes) << "{" << printed << "}";
    if (c.midRun && !hashes.empty()) {
      // Changes made during the first wallpaper leave it as a run without them draws it.
      WallpaperSettings plainSettings = unchanged;
      plainSettings.outputFolder = root.MakeFolder(std::string("unchanged-") + c.name);
      RecordingObserver plainObserver;
      // Gets the same setup, seeds included, and the settings as they were before any change. Only
      // the first wallpaper is compared, since the later ones take up the changes.
      WallpaperRun plainRun(plainObserver, plainSettings, setup);
      plainRun.Execute();
      ASSERT_FALSE(plainObserver.saved.empty());
      EXPECT_EQ(Fnv1a(plainObserver.saved[0]), hashes[0]);
    }
  }
}

}  // namespace
}  // namespace tilora
