/*
 * Checks the footprint and size calculations against real drawings and hand-worked figures. The
 * random test fills a canvas, keeps a copy, draws one picture with DrawPicture, then asks
 * PictureFootprint about the same arguments and compares the two canvases pixel by pixel. The
 * other tests need no canvas: one pins the exact rectangles of a framed picture with a shadow in
 * slot 0, the other runs a table of sizes through DrawnSize.
 */
#include "compose/footprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "compose/test_pictures.h"

namespace tilora {
namespace {

using testing_support::CanvasPixel;
using testing_support::MakePicture;
using testing_support::PixelOf;
using testing_support::SetPixel;

// Draws random pictures onto canvases holding random layer bytes of earlier slots, random colours
// and marks, and checks the footprint: every pixel that changed lies in |touches|, and every pixel
// of |covers| holds the picture's layer byte and no shadow mark afterwards.
TEST(FootprintTest, BoundsEveryChangeOfRandomDrawings) {
  // The seed is fixed, so a trial number in a failure message names the same drawing on each run.
  // Adding or reordering a draw from this generator changes the trials after it.
  std::mt19937 random(11);
  std::mt19937 fitRandom(5);  // apart, so that the other draws stay as they were
  for (int trial = 0; trial < 1500; ++trial) {
    const std::int32_t width = 4 * (1 + random() % 12);
    const std::int32_t height = 4 * (1 + random() % 12);
    // One trial in six uses a slot from 250 to 279, so that indexes past 255, where the layer byte
    // wraps, are drawn too.
    const std::int64_t layerIndex = random() % 6 == 0 ? 250 + random() % 30 : random() % 60;
    WallpaperSettings settings;
    settings.whiteFrame = random() % 2;
    settings.frameWidth = random() % 6;
    settings.shadow = random() % 4 != 0;
    // The cast comes before the subtraction because the generator's values are unsigned; the
    // distance runs from -5 to 54.
    settings.shadowDistance = static_cast<std::int32_t>(random() % 60) - 5;
    settings.allowShrink = random() % 2;
    // Ratios run from 0 to 1.19, so both ends at which shrinking is off (0, and 1 or more) occur.
    settings.shrinkRatio = (random() % 120) / 100.0;
    settings.fitPercent = fitRandom() % 3 == 0 ? 1 + fitRandom() % 110 : 0;
    const std::int32_t pictureWidth = random() % 30;
    const std::int32_t pictureHeight = random() % 30;
    const std::int32_t x = static_cast<std::int32_t>(random() % (width + 40)) - 20;
    const std::int32_t y = static_cast<std::int32_t>(random() % (height + 40)) - 20;

    Canvas canvas;
    ASSERT_TRUE(AllocateCanvas(&canvas, width, height).ok());
    // Keeps PictureFootprint's precondition that the canvas holds only low bytes of earlier slots,
    // or 0. Slot 0 allows just byte 0, slot 7 allows 0 to 6, and slot 270 allows all 256 values.
    const std::int64_t layerKinds = std::clamp<std::int64_t>(layerIndex, 1, 256);
    for (std::int32_t v = 0; v < height; ++v) {
      for (std::int32_t u = 0; u < width; ++u) {
        SetPixel(canvas, u, v,
                 CanvasPixel{{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random())},
                             static_cast<std::uint8_t>(random() % layerKinds),
                             static_cast<std::uint8_t>(random() % 2)});
      }
    }
    // The copy must be taken before DrawPicture, which changes the canvas in place.
    Canvas before;
    ASSERT_TRUE(AllocateCanvas(&before, width, height).ok());
    std::memcpy(before.colourPlane.get(), canvas.colourPlane.get(), canvas.PixelCount() * 3);
    std::memcpy(before.layerPlane.get(), canvas.layerPlane.get(), canvas.PixelCount());
    std::memcpy(before.shadowMarks.get(), canvas.shadowMarks.get(), canvas.ShadowMarkBytes());

    const ImageHandle picture = MakePicture(pictureWidth, pictureHeight, 24);
    ASSERT_NE(picture, 0u);
    DrawPicture(canvas, picture, settings, x, y, pictureWidth, pictureHeight,
                static_cast<std::int32_t>(layerIndex));
    ImgFree(picture);
    // The picture is already freed: the footprint follows from the numbers alone. One is expected
    // in every trial, even for a picture with a side of 0 or one lying wholly off the canvas.
    const std::optional<DrawFootprint> footprint = PictureFootprint(
        width, height, settings, x, y, pictureWidth, pictureHeight, layerIndex);
    ASSERT_TRUE(footprint.has_value()) << "trial " << trial;

    for (std::int32_t v = 0; v < height; ++v) {
      for (std::int32_t u = 0; u < width; ++u) {
        const CanvasPixel now = PixelOf(canvas, u, v);
        const CanvasPixel was = PixelOf(before, u, v);
        // A half-open rectangle of exactly one pixel, so Contains answers for this pixel alone.
        const PixelRect here{u, v, u + 1, v + 1};
        if (!(now == was)) {
          // This tests one direction only: a |touches| larger than needed passes, as does a pixel
          // redrawn with the value it had.
          ASSERT_TRUE(footprint->touches.Contains(here))
              << "trial " << trial << ": pixel (" << u << ", " << v << ") changed from "
              << testing_support::Describe(was) << " to " << testing_support::Describe(now)
              << " outside the footprint";
        }
        if (footprint->covers.Contains(here)) {
          // The layer plane keeps the low byte, so slot 270 is expected as 14.
          ASSERT_EQ(now.layer, static_cast<std::uint8_t>(layerIndex))
              << "trial " << trial << " at (" << u << ", " << v << ")";
          ASSERT_EQ(now.mark, 0) << "trial " << trial << " at (" << u << ", " << v << ")";
        }
      }
    }
  }
}

TEST(FootprintTest, FirstSlotShadowReachesOnePixelPastTheFrame) {
  WallpaperSettings settings;
  settings.whiteFrame = 1;
  settings.frameWidth = 2;
  settings.shadow = 1;
  settings.shadowDistance = 10;
  const std::optional<DrawFootprint> footprint =
      PictureFootprint(100, 100, settings, 10, 20, 30, 40, 0);
  ASSERT_TRUE(footprint.has_value());
  // The 30 x 40 picture at (10, 20) grows by the frame of 2 on each side: 10 - 2 = 8, 20 - 2 = 18,
  // 10 + 30 + 2 = 42, 20 + 40 + 2 = 62. In slot 0 the shadow adds one column and one row, despite
  // the distance of 10.
  EXPECT_EQ(footprint->covers, (PixelRect{8, 18, 42, 62}));
  EXPECT_EQ(footprint->touches, (PixelRect{8, 18, 43, 63}));
  EXPECT_FALSE(PictureFootprint(100, 100, settings, 0, 0, -1, 5, 0).has_value());
}

// The drawn size: fitted to a share of the canvas (keeping proportions, never enlarged) when
// fitPercent is on, whatever the shrink ratio; shrunk by the ratio otherwise.
TEST(FootprintTest, DrawnSizeFitsOrShrinks) {
  // At 25 % of 1920x1080 the box is 480x270. For 4000x3000 the height decides, giving 270 * 4000 /
  // 3000 = 360 columns; for 8000x1000 the width does, giving 480 * 1000 / 8000 = 60 rows.
  struct Case {
    const char* name;
    std::uint32_t fitPercent;
    bool allowShrink;
    double ratio;
    std::int64_t canvasWidth, canvasHeight;
    std::int32_t pictureWidth, pictureHeight;
    std::int32_t width, height;
    bool changed;
  } cases[] = {
      {"fit 25: 4000x3000 on 1920x1080", 25, true, 0.5, 1920, 1080, 4000, 3000, 360, 270, true},
      {"fit 25: portrait 3024x4032", 25, false, 1, 1920, 1080, 3024, 4032, 202, 270, true},
      {"fit 25: panorama, the width decides", 25, true, 0.5, 1920, 1080, 8000, 1000, 480, 60, true},
      {"fit: inside the box is never enlarged", 25, true, 0.5, 1920, 1080, 300, 200, 300, 200,
       false},
      {"fit: exactly the box", 50, true, 0.5, 100, 80, 50, 40, 50, 40, false},
      {"fit 100 on a larger picture", 100, false, 1, 100, 100, 400, 200, 100, 50, true},
      {"fit below 5 counts as 5", 1, false, 1, 1000, 1000, 400, 400, 50, 50, true},
      {"fit above 100 counts as 100", 400, false, 1, 100, 100, 400, 400, 100, 100, true},
      {"fit: a thin side stays at least 1", 10, false, 1, 1000, 1000, 10000, 5, 100, 1, true},
      {"fit off: ratio 0.5", 0, true, 0.5, 1920, 1080, 4000, 3000, 2000, 1500, true},
      {"fit off, shrink off", 0, false, 0.5, 1920, 1080, 4000, 3000, 4000, 3000, false},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings;
    settings.fitPercent = c.fitPercent;
    settings.allowShrink = c.allowShrink;
    settings.shrinkRatio = c.ratio;
    // No case expects 0, so a size left unwritten fails, also where DrawnSize returns false.
    std::int32_t width = 0, height = 0;
    EXPECT_EQ(DrawnSize(settings, c.canvasWidth, c.canvasHeight, c.pictureWidth, c.pictureHeight,
                        &width, &height),
              c.changed)
        << c.name;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

}  // namespace
}  // namespace tilora
