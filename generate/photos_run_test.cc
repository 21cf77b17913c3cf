// Whole runs over photos as people keep them: a large picture fitted to a share of the wallpaper
// (fitPercent), and a folder of the newer kinds (WebP, HEIC, AVIF, TIFF) that all show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "compose/compose.h"
#include "compose/test_pictures.h"
#include "generate/random.h"
#include "generate/run.h"
#include "imagelib/imagelib.h"
#include "testsupport/run_fixtures.h"

namespace tilora {
namespace {

std::string Describe(const Bgr& c) {
  std::ostringstream text;
  text << "(" << int{c.blue} << ", " << int{c.green} << ", " << int{c.red} << ")";
  return text.str();
}

bool Near(const Bgr& a, const Bgr& b, int tolerance) {
  return std::abs(a.blue - b.blue) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.red - b.red) <= tolerance;
}

// A 24-bit wallpaper read back, bottom row first.
struct Wallpaper {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  Bgr At(std::int64_t x, std::int64_t y) const {
    const std::uint8_t* p = pixels.data() + y * RowStride(width, 24) + x * 3;
    return Bgr{p[0], p[1], p[2]};
  }
};

Wallpaper ReadWallpaper(const std::string& path) {
  Wallpaper wallpaper;
  ImageHandle image = 0;
  if (!LoadPicture(path, &image) || image == 0) return wallpaper;
  ImgTo24Bit(image);
  if (const ImageRecord* record = ImgDecode(image); record != nullptr) {
    wallpaper.width = record->header->width;
    wallpaper.height = record->header->height;
    wallpaper.pixels.assign(record->pixels, record->pixels + record->dataSize);
  }
  ImgFree(image);
  return wallpaper;
}

// Saves a width x height picture of |colour| with |save| (ImgSavePng, ImgSaveJpeg...).
template <typename Save>
void WriteSolid(const std::string& path, std::int32_t width, std::int32_t height, const Bgr& colour,
                Save save) {
  const ImageHandle image = testing_support::MakePicture(
      width, height, 24, [&](std::int64_t, std::int64_t) { return colour; });
  ASSERT_NE(image, 0u);
  EXPECT_TRUE(save(path, image).ok()) << path;
  ImgFree(image);
}

// ImgSavePng without the written path.
Status SavePng(const std::string& path, ImageHandle image) { return ImgSavePng(path, image); }

class PhotosRunTest : public RunFixture {
 protected:
  void SetUp() override {
    WallpaperSettings& s = settings_;
    s.count = 1;
    s.pictureLimit = 100;
    s.formatIndex = 0;  // BMP: the pixels come back as drawn
    s.width = s.customWidth = 1920;
    s.height = s.customHeight = 1080;
    s.frameWidth = 10;
    s.shadowDistance = 10;
    s.allowShrink = true;
    s.shrinkRatio = 0.5;  // the fit takes its place
    s.centreTop = true;
    generators_ = RandomGenerators::Seeded(20100605, 20100605);
  }

  Wallpaper OnlyWallpaper() {
    const std::vector<std::string> names = OutputNames();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? Wallpaper() : ReadWallpaper(output_ + "/" + names[0]);
  }
};

// 4000 x 3000 fitted to 25 % of 1920 x 1080 (a 480 x 270 box) is 360 x 270, centred at
// (780, 405), its 10-pixel frame outside it: every pixel of the wallpaper is checked.
TEST_F(PhotosRunTest, FitDrawsTheFittedSizeInsideItsFrame) {
  const Bgr colour{40, 120, 200};
  WriteSolid(
      source_ + "/large.jpg", 4000, 3000, colour,
      [](const std::string& path, ImageHandle image) { return ImgSaveJpeg(path, image, 95); });
  settings_.whiteFrame = true;
  settings_.fitPercent = 25;
  Run();
  const Wallpaper w = OnlyWallpaper();
  ASSERT_EQ(w.width, 1920);
  ASSERT_EQ(w.height, 1080);
  const std::int64_t left = 780, bottom = 405, width = 360, height = 270, frame = 10;
  for (std::int64_t y = 0; y < w.height; ++y) {
    for (std::int64_t x = 0; x < w.width; ++x) {
      const bool inPicture = x >= left && x < left + width && y >= bottom && y < bottom + height;
      const bool inFrame = x >= left - frame && x < left + width + frame && y >= bottom - frame &&
                           y < bottom + height + frame;
      const Bgr got = w.At(x, y);
      const bool good = inPicture ? Near(got, colour, 3)
                        : inFrame ? got == Bgr{255, 255, 255}
                                  : got == Bgr{0, 0, 0};
      if (!good) {
        FAIL() << "pixel x " << x << " y " << y << " is " << Describe(got) << ", want "
               << (inPicture ? "the picture " + Describe(colour)
                   : inFrame ? std::string("white frame")
                             : std::string("black"));
      }
    }
  }
}

// A picture already inside the box keeps its size; off, the shrink ratio applies again.
TEST_F(PhotosRunTest, FitNeverEnlargesAndOffLeavesTheShrinkRatio) {
  const Bgr colour{90, 30, 160};
  WriteSolid(source_ + "/small.png", 200, 100, colour, SavePng);
  struct Case {
    const char* name;
    std::uint32_t fitPercent;
    std::int64_t width, height;
  } cases[] = {{"inside the box", 25, 200, 100},
               {"off: shrunk by 0.5", 0, 100, 50},
               {"box smaller: 5 % is 96 x 54", 5, 96, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(output_);
    std::filesystem::create_directory(output_);
    settings_.fitPercent = c.fitPercent;
    Run();
    const Wallpaper w = OnlyWallpaper();
    ASSERT_EQ(w.width, 1920);
    const std::int64_t left = (1920 - c.width) / 2, bottom = (1080 - c.height) / 2;
    EXPECT_EQ(Describe(w.At(left, bottom)), Describe(colour));
    EXPECT_EQ(Describe(w.At(left + c.width - 1, bottom + c.height - 1)), Describe(colour));
    EXPECT_EQ(Describe(w.At(left - 1, bottom)), Describe(Bgr{0, 0, 0}));
    EXPECT_EQ(Describe(w.At(left + c.width, bottom + c.height - 1)), Describe(Bgr{0, 0, 0}));
    EXPECT_EQ(Describe(w.At(left, bottom + c.height)), Describe(Bgr{0, 0, 0}));
  }
}

// One WebP, one HEIC, one AVIF and one TIFF of distinct colours, made by their tools: the
// wallpaper shows all four.
TEST_F(PhotosRunTest, EveryNewerKindShows) {
  struct Kind {
    const char* tool;
    const char* command;  // from in.png, in the source folder
    Bgr colour;
  } kinds[] = {
      {"cwebp", "cwebp -quiet -lossless in.png -o a.webp", {200, 40, 40}},
      {"heif-enc", "heif-enc -q 90 -o b.heic in.png", {40, 200, 40}},
      {"heif-enc", "heif-enc -A -q 90 -o c.avif in.png", {40, 40, 200}},
      {"convert", "convert in.png d.tiff", {200, 200, 40}},
  };
  for (const Kind& kind : kinds) {
    if (std::system((std::string("command -v ") + kind.tool + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << kind.tool << " absent";
    }
  }
  for (const Kind& kind : kinds) {
    WriteSolid(source_ + "/in.png", 320, 240, kind.colour, SavePng);
    ASSERT_EQ(std::system(("cd " + source_ + " && " + kind.command + " >/dev/null 2>&1").c_str()),
              0)
        << kind.command;
  }
  std::filesystem::remove(source_ + "/in.png");
  settings_.allowShrink = false;
  settings_.shadow = false;
  settings_.width = settings_.customWidth = 1024;
  settings_.height = settings_.customHeight = 768;
  Run();
  const Wallpaper w = OnlyWallpaper();
  ASSERT_EQ(w.width, 1024);
  for (const Kind& kind : kinds) {
    int shown = 0;
    for (std::int64_t y = 0; y < w.height; ++y) {
      for (std::int64_t x = 0; x < w.width; ++x) shown += Near(w.At(x, y), kind.colour, 12);
    }
    EXPECT_GT(shown, 1000) << kind.command << ": " << Describe(kind.colour) << " shows on " << shown
                           << " pixels";
  }
}

}  // namespace
}  // namespace tilora
