/*
 * Checks the tiling by comparing whole canvases with a formula for what each pixel should hold.
 * The direct tests build pictures in memory, pass them with a header to TileBackground, and expect
 * the colour at (u, v) to be the picture's at (u % width, v % height). Canvases start filled with
 * kUnder, so a write to the layer or mark plane, or a colour left undrawn, shows up as a mismatch.
 * The fixture tests go through DrawBackgrounds instead, with real files in a temporary folder, and
 * look only at which file ends up covering the canvas.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/test_pictures.h"
#include "settings/setting_table.h"

namespace tilora {
namespace {

using testing_support::CanvasMatches;
using testing_support::CanvasPixel;
using testing_support::MakeCanvas;
using testing_support::MakePalettePicture;
using testing_support::MakePicture;
using testing_support::PaletteColour;
using testing_support::PixelOf;
using testing_support::PositionColour;

// The background must leave these layer and mark bytes as they are.
const CanvasPixel kUnder{{9, 8, 7}, 3, 1};

BitmapInfoHeader HeaderOf(ImageHandle picture) {
  BitmapInfoHeader header;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  EXPECT_TRUE(ImgGetHeader(picture, &header));
  return header;
}

// Tiles |picture| over a fresh canvas and frees it.
Canvas Tile(std::int32_t width, std::int32_t height, ImageHandle picture,
            const WallpaperSettings& settings = WallpaperSettings{}) {
  Canvas canvas = MakeCanvas(width, height, kUnder);
  EXPECT_NE(picture, 0u);
  // The header is read before TileBackground runs, so for a palette picture it is the one from
  // before the conversion to 24 bits. Only its width and height are used.
  TileBackground(canvas, picture, settings, HeaderOf(picture));
  // The canvas holds its own toned pixels by now, so the picture can go before the caller compares
  // anything.
  ImgFree(picture);
  return canvas;
}

TEST(TileBackgroundTest, RepeatsFromTheBottomLeftCorner) {
  // Neither side is a whole number of tiles: 1024 is 10 * 100 + 24 and 768 is 9 * 80 + 48. Along a
  // row the filled part grows 300, 600, 1200, 2400 bytes, and a last, shorter copy of 672 bytes
  // reaches 3072.
  const Canvas canvas = Tile(1024, 768, MakePicture(100, 80, 24));
  const CanvasPixel spot = PixelOf(canvas, 250, 170);
  // 250 % 100 = 50 and 170 % 80 = 10, which lies in the third tile from the left and the third
  // from the bottom.
  EXPECT_EQ(spot.colour, PositionColour(50, 10));
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
    return CanvasPixel{PositionColour(u % 100, v % 80), kUnder.layer, kUnder.mark};
  }));
}

TEST(TileBackgroundTest, RowLayoutsAndSizes) {
  struct LayoutCase {
    const char* name;
    std::int32_t width, height;
    int bits;  // 8: palette
    std::int32_t canvasWidth, canvasHeight;
  };
  // The sizes pick out the stride rule w * b + w % 4 for 24 bits: width 5 gives 15 + 1 = 16, width
  // 4 gives 12 + 0, and width 1 gives 3 + 1 = 4. At 32 bits nothing is added. The 40 x 30 picture
  // is cut to 8 columns and 12 rows, so no copying follows the first pass.
  const LayoutCase cases[] = {
      {"width 5 at 24 bits: rows of 16 bytes", 5, 3, 24, 12, 8},
      {"width 5 at 32 bits: rows of 20 bytes", 5, 3, 32, 12, 8},
      {"larger than the canvas: bottom-left part", 40, 30, 24, 8, 12},
      {"one pixel", 1, 1, 24, 4, 4},
      {"width 4: no padding", 4, 2, 24, 16, 4},
      {"palette picture converted", 5, 3, 8, 12, 8},
  };
  for (const LayoutCase& c : cases) {
    const ImageHandle picture = c.bits == 8 ? MakePalettePicture(c.width, c.height)
                                            : MakePicture(c.width, c.height, c.bits);
    const Canvas canvas = Tile(c.canvasWidth, c.canvasHeight, picture);
    EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t u, std::int64_t v) {
      // For the picture larger than the canvas both remainders are just u and v, which is what
      // pins the visible part to the bottom-left corner.
      const std::int64_t j = u % c.width, i = v % c.height;
      const Bgr colour =
          c.bits == 8 ? PaletteColour(static_cast<int>(j + 2 * i)) : PositionColour(j, i);
      return CanvasPixel{colour, kUnder.layer, kUnder.mark};
    })) << c.name;
  }
}

TEST(TileBackgroundTest, TonedLikePictures) {
  // The two low bits of mode are the two tone flags, so 1 to 3 cover each flag alone and then
  // both. Mode 0 is left out because the tests above already expect unchanged colours under
  // default settings.
  for (int mode = 1; mode <= 3; ++mode) {
    WallpaperSettings settings;
    settings.tone = ToneFromFlags((mode & 1) != 0, ((mode >> 1) & 1) != 0);
    const Canvas canvas = Tile(12, 8, MakePicture(5, 3, 24), settings);
    EXPECT_TRUE(CanvasMatches(canvas,
                              [&](std::int64_t u, std::int64_t v) {
                                const Bgr c = PositionColour(u % 5, v % 3);
                                return CanvasPixel{ApplyTone(c.blue, c.green, c.red, settings),
                                                   kUnder.layer, kUnder.mark};
                              }))
        << "tone " << static_cast<int>(settings.tone);
  }
}

// A header of no size, no image, or a header promising more pixels than the image holds (which
// would read past its data): nothing is drawn.
TEST(TileBackgroundTest, NothingDrawnWithoutUsablePixels) {
  const ImageHandle picture = MakePicture(5, 3, 24);
  BitmapInfoHeader header = HeaderOf(picture);
  struct BadCase {
    const char* name;
    ImageHandle image;
    std::int32_t width, height;
  };
  // The 5 x 3 picture has 3 rows of 16 bytes, 48 in all. Height 4 would need 3 * 16 + 4 * 3 + 3 =
  // 63 bytes, and width 9, with a stride of 28, would need 2 * 28 + 8 * 3 + 3 = 83. The canvas is
  // larger than both claimed sizes, so clipping does not hide the mismatch.
  const BadCase cases[] = {
      {"width 0", picture, 0, 3},
      {"height 0", picture, 5, 0},
      {"negative width", picture, -5, 3},
      {"no image", 0, 5, 3},
      {"header taller than the pixels", picture, 5, 4},
      {"header wider than the pixels", picture, 9, 3},
  };
  for (const BadCase& c : cases) {
    Canvas canvas = MakeCanvas(12, 8, kUnder);
    header.width = c.width;
    header.height = c.height;
    TileBackground(canvas, c.image, WallpaperSettings{}, header);
    EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t, std::int64_t) { return kUnder; })) << c.name;
  }
  // One picture serves the whole table, since TileBackground leaves it to the caller; it may be
  // freed only after the loop.
  ImgFree(picture);
}

// A folder of back.* files, removed at the end.
class BackgroundFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "compose_backXXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the string's own buffer, and
    // afterwards the pattern is the folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes a width x height picture of one colour as a BMP file, whatever the name says (the
  // content, not the name, decides what loads); notes it when the BMP writer is missing.
  std::string Save(const std::string& name, Bgr colour, std::int32_t width, std::int32_t height) {
    const ImageHandle picture =
        MakePicture(width, height, 24, [colour](std::int64_t, std::int64_t) { return colour; });
    const std::string path = folder_ + "/" + name;
    const Status status = ImgSaveBmp(path, picture);
    // Freed before the status is looked at, so a failed save does not leak the picture. The path
    // is returned either way, and callers must check missing_ before relying on the file.
    ImgFree(picture);
    if (!status.ok()) missing_ = name + ": " + status.DebugString();
    return path;
  }
  std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << text;
    return path;
  }

  std::string folder_;
  // Empty as long as each Save succeeded; otherwise the name and status of the latest failure.
  std::string missing_;
};

TEST_F(BackgroundFolder, LastLoadableBackgroundShows) {
  // Each picture is a single colour, so where its tiles fall does not matter: one expected colour
  // describes the whole canvas.
  const Bgr kBmp{10, 20, 30}, kPng{40, 50, 60};
  const std::string bmp = Save("back.bmp", kBmp, 3, 2);
  const std::string png = Save("back.png", kPng, 4, 3);
  const std::string txt = WriteText("back.txt", "not a picture\n");
  if (!missing_.empty()) GTEST_SKIP() << "picture writer not available: " << missing_;

  struct ListCase {
    const char* name;
    std::vector<std::string> list;
    Bgr shows;
  };
  // Both orders of the same two files are listed, so the result must come from list order and not
  // from file type or size.
  const ListCase cases[] = {
      {"back.bmp then back.png: the later shows", {bmp, png}, kPng},
      {"back.png then back.bmp: the later shows", {png, bmp}, kBmp},
      {"back.txt after back.png is skipped", {png, txt}, kPng},
      {"missing files are skipped", {bmp, folder_ + "/back.gone"}, kBmp},
  };
  for (const ListCase& c : cases) {
    Canvas canvas = MakeCanvas(16, 8, kUnder);
    DrawBackgrounds(canvas, WallpaperSettings{}, c.list);
    EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t, std::int64_t) {
      return CanvasPixel{c.shows, kUnder.layer, kUnder.mark};
    })) << c.name;
  }
  // Nothing loadable: the canvas stays as it was.
  Canvas canvas = MakeCanvas(16, 8, kUnder);
  DrawBackgrounds(canvas, WallpaperSettings{}, {txt});
  DrawBackgrounds(canvas, WallpaperSettings{}, {});
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t, std::int64_t) { return kUnder; }));
}

}  // namespace
}  // namespace tilora
