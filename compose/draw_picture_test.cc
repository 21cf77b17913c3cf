#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "compose/compose.h"
#include "compose/test_pictures.h"
#include "settings/setting_table.h"

namespace tilora {
namespace {

using testing_support::CanvasMatches;
using testing_support::CanvasPixel;
using testing_support::Halved;
using testing_support::MakeCanvas;
using testing_support::MakePalettePicture;
using testing_support::MakePicture;
using testing_support::PaletteColour;
using testing_support::PictureBytes;
using testing_support::PixelOf;
using testing_support::PositionColour;
using testing_support::SetPixel;

// The background of most cases: 255 and 1 show the halving (127 and 0).
const CanvasPixel kBackground{{255, 1, 128}, 0, 0};
const CanvasPixel kShadowed{{127, 0, 64}, 0, 1};
const Bgr kWhite{255, 255, 255};

bool In(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// Settings with every drawing option off but the ones given.
WallpaperSettings Plain() { return WallpaperSettings{}; }
WallpaperSettings WithShadow(std::int32_t distance, WallpaperSettings s = Plain()) {
  s.shadow = 1;
  s.shadowDistance = distance;
  return s;
}
WallpaperSettings WithFrame(std::uint32_t width, WallpaperSettings s = Plain()) {
  s.whiteFrame = 1;
  s.frameWidth = width;
  return s;
}

// Draws a width x height 24-bit picture of PositionColour at (x, y) and frees it.
void Draw(Canvas& canvas, const WallpaperSettings& settings, std::int32_t x, std::int32_t y,
          std::int32_t width, std::int32_t height, std::int32_t layerIndex) {
  const ImageHandle picture = MakePicture(width, height, 24);
  ASSERT_NE(picture, 0u);
  DrawPicture(canvas, picture, settings, x, y, width, height, layerIndex);
  ImgFree(picture);
}

// The picture's own pixel at canvas (u, v) when it lies at (x, y).
CanvasPixel PicturePixel(std::int64_t u, std::int64_t v, std::int64_t x, std::int64_t y,
                         std::uint8_t layer) {
  return CanvasPixel{PositionColour(u - x, v - y), layer, 0};
}

// The first slot casts no displaced shadow: only a line just past the right and top edges of the
// framed rectangle is darkened, from row max(y - f, y + f - h) up.
TEST(DrawPictureTest, FirstSlotLeavesDarkLineAlongRightAndTop) {
  Canvas canvas = MakeCanvas(16, 16, kBackground);
  Draw(canvas, WithShadow(10, WithFrame(2)), 5, 6, 4, 3, 0);
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
    if (In(u, 5, 8) && In(v, 6, 8)) return PicturePixel(u, v, 5, 6, 0);
    if (In(u, 3, 10) && In(v, 4, 10)) return CanvasPixel{kWhite, 0, 0};
    if ((u == 11 && In(v, 5, 11)) || (v == 11 && In(u, 3, 11))) return kShadowed;
    return kBackground;
  }));
}

struct OffsetCase {
  const char* name;
  std::int32_t distance, layerIndex;
  std::int32_t x, y, width, height;
  std::int64_t u0, u1, v0, v1;  // the shadow's pixels
};

TEST(DrawPictureTest, ShadowOffsetOverBackground) {
  const OffsetCase cases[] = {
      {"layer 3 at distance 10 falls 3 right and 3 down", 10, 3, 5, 5, 3, 5, 8, 11, 2, 7},
      {"offset beyond h - 2f is cut at row y + f - h", 10, 3, 5, 5, 2, 2, 8, 10, 3, 4},
      {"distance 7 over 10 layers falls 6, not 7", 7, 10, 2, 8, 2, 8, 8, 10, 2, 10},
      {"negative distance falls up and left, cut at column x - f", -10, 2, 8, 4, 2, 4, 8, 8, 6, 10},
  };
  for (const OffsetCase& c : cases) {
    Canvas canvas = MakeCanvas(20, 20, kBackground);
    Draw(canvas, WithShadow(c.distance), c.x, c.y, c.width, c.height, c.layerIndex);
    const std::uint8_t layer = static_cast<std::uint8_t>(c.layerIndex);
    EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t u, std::int64_t v) {
      if (In(u, c.x, c.x + c.width - 1) && In(v, c.y, c.y + c.height - 1)) {
        return PicturePixel(u, v, c.x, c.y, layer);
      }
      if (In(u, c.u0, c.u1) && In(v, c.v0, c.v1)) return kShadowed;
      return kBackground;
    })) << c.name;
  }
}

// Over a picture drawn earlier (layer m) the shadow steps closer: (layerIndex - m) * k.
TEST(DrawPictureTest, ShadowStepsCloserOverAnEarlierPicture) {
  Canvas canvas = MakeCanvas(32, 16, kBackground);
  Draw(canvas, Plain(), 11, 0, 8, 16, 2);
  Draw(canvas, WithShadow(10), 4, 8, 4, 6, 5);
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
    if (In(u, 4, 7) && In(v, 8, 13)) return PicturePixel(u, v, 4, 8, 5);
    if (In(u, 11, 18)) {  // the earlier picture: offset 3
      CanvasPixel p = PicturePixel(u, v, 11, 0, 2);
      if (u == 11 && In(v, 5, 11)) p = CanvasPixel{Halved(p.colour), 2, 1};
      return p;
    }
    if (In(u, 9, 10) && In(v, 3, 9)) return kShadowed;  // the background: offset 5
    return kBackground;
  }));
}

// A shadowed pixel is not darkened again until a frame or picture has covered it.
TEST(DrawPictureTest, ShadowMarksPreventDoubleDarkening) {
  // Second shadow over the first: pixels in both are halved once.
  {
    Canvas canvas = MakeCanvas(16, 8, kBackground);
    Draw(canvas, WithShadow(10), 2, 4, 2, 2, 1);
    Draw(canvas, WithShadow(10), 2, 4, 2, 2, 2);
    EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
      if (In(u, 2, 3) && In(v, 4, 5)) return PicturePixel(u, v, 2, 4, 2);
      const bool first = In(u, 3, 5) && In(v, 3, 5);
      const bool second = In(u, 4, 6) && In(v, 2, 4);
      return first || second ? kShadowed : kBackground;
    })) << "two shadows";
  }
  // A picture covering shadowed pixels clears their marks; a later shadow darkens them again.
  {
    Canvas canvas = MakeCanvas(16, 8, kBackground);
    Draw(canvas, WithShadow(10), 2, 4, 2, 2, 1);
    Draw(canvas, Plain(), 4, 3, 2, 1, 2);
    Draw(canvas, WithShadow(10), 2, 4, 2, 2, 3);
    EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
      if (In(u, 2, 3) && In(v, 4, 5)) return PicturePixel(u, v, 2, 4, 3);
      if (In(u, 4, 5) && v == 3) return CanvasPixel{Halved(PositionColour(u - 4, 0)), 2, 1};
      if ((u == 3 && v == 3) || (In(u, 4, 5) && In(v, 4, 5))) return kShadowed;  // first
      if ((In(u, 5, 7) && v == 2) || (In(u, 6, 7) && v == 3)) return kShadowed;  // third
      return kBackground;
    })) << "covered, then shadowed again";
  }
}

// A frame of 10 surrounds the picture on every side and takes the picture's layer; a later
// picture's shadow falls on it as on the picture.
TEST(DrawPictureTest, FrameTakesLayerAndReceivesLaterShadows) {
  Canvas canvas = MakeCanvas(40, 40, kBackground);
  Draw(canvas, WithFrame(10), 12, 12, 3, 2, 7);
  Draw(canvas, WithShadow(50), 17, 26, 2, 8, 8);
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
    if (In(u, 17, 18) && In(v, 26, 33)) return PicturePixel(u, v, 17, 26, 8);
    if (In(u, 22, 24) && In(v, 21, 23)) return CanvasPixel{{127, 127, 127}, 7, 1};
    if (In(u, 12, 14) && In(v, 12, 13)) return PicturePixel(u, v, 12, 12, 7);
    if (In(u, 2, 24) && In(v, 2, 23)) return CanvasPixel{kWhite, 7, 0};
    return kBackground;
  }));
}

// The layer plane keeps the low 8 bits while d uses the full index: over a picture of index 260
// (byte 4), the picture of index 262 casts its shadow 258 layers deep.
TEST(DrawPictureTest, IndicesPast255UseTheFullIndexAgainstTheStoredByte) {
  const CanvasPixel under{kBackground.colour, 4, 0};
  Canvas canvas = MakeCanvas(64, 64, under);
  Draw(canvas, WithShadow(1), 5, 30, 4, 30, 262);
  EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t u, std::int64_t v) {
    if (In(u, 5, 8) && In(v, 30, 59)) return PicturePixel(u, v, 5, 30, 262 & 255);
    if (In(u, 30, 34) && In(v, 5, 35)) return CanvasPixel{kShadowed.colour, 4, 1};  // 258 * 0.1f
    return under;
  }));
}

// A pattern that differs at every pixel, in all three planes.
CanvasPixel Pattern(std::int64_t u, std::int64_t v) {
  return CanvasPixel{{static_cast<std::uint8_t>(u * 20 + 3), static_cast<std::uint8_t>(v * 20 + 5),
                      static_cast<std::uint8_t>(100 + u + v)},
                     static_cast<std::uint8_t>((u * 3 + v * 5) % 7),
                     static_cast<std::uint8_t>((u + v) % 5 == 0)};
}

// Clipping: drawing on a small canvas gives exactly the matching window of the same drawing on
// a large canvas, in all three planes, whichever edges the picture, frame and shadow cross.
TEST(DrawPictureTest, ClippedAtEveryEdgeInAllThreePasses) {
  struct Placement {
    const char* name;
    std::int32_t x, y;
  };
  const Placement placements[] = {
      {"past the left edge", -5, 2},
      {"past the bottom edge", 3, -6},
      {"past right and top", 4, 3},
      {"past all four edges", -3, -3},
      {"shadow only, from the left", -14, -2},
      {"wholly outside", 40, 40},
  };
  constexpr int kSmall = 8, kBig = 48, kWindow = 20;
  const WallpaperSettings settings = WithShadow(10, WithFrame(2));
  for (const Placement& p : placements) {
    Canvas small = MakeCanvas(kSmall, kSmall, kBackground);
    Canvas big = MakeCanvas(kBig, kBig, kBackground);
    for (int v = 0; v < kSmall; ++v) {
      for (int u = 0; u < kSmall; ++u) {
        SetPixel(small, u, v, Pattern(u, v));
        SetPixel(big, u + kWindow, v + kWindow, Pattern(u, v));
      }
    }
    Draw(small, settings, p.x, p.y, 12, 10, 5);
    Draw(big, settings, p.x + kWindow, p.y + kWindow, 12, 10, 5);
    EXPECT_TRUE(CanvasMatches(small, [&](std::int64_t u, std::int64_t v) {
      return PixelOf(big, u + kWindow, v + kWindow);
    })) << p.name;
  }
  // Wholly outside, shadow included: nothing changes.
  Canvas canvas = MakeCanvas(kSmall, kSmall, kBackground);
  Draw(canvas, settings, 40, 40, 12, 10, 5);
  Draw(canvas, settings, -30, -30, 12, 10, 5);
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t, std::int64_t) { return kBackground; }));
}

// 32-bit pictures are read 4 bytes a pixel without row padding; palette pictures are converted.
TEST(DrawPictureTest, ThirtyTwoBitAndPalettePictures) {
  {
    Canvas canvas = MakeCanvas(8, 8, kBackground);
    const ImageHandle picture = MakePicture(3, 2, 32);
    DrawPicture(canvas, picture, Plain(), 1, 1, 3, 2, 9);
    ImgFree(picture);
    EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
      if (In(u, 1, 3) && In(v, 1, 2)) return PicturePixel(u, v, 1, 1, 9);
      return kBackground;
    })) << "32-bit";
  }
  {
    Canvas canvas = MakeCanvas(8, 8, kBackground);
    const ImageHandle picture = MakePalettePicture(5, 3);
    DrawPicture(canvas, picture, Plain(), 1, 2, 5, 3, 9);
    ImgFree(picture);
    EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t u, std::int64_t v) {
      if (In(u, 1, 5) && In(v, 2, 4)) {
        return CanvasPixel{PaletteColour(static_cast<int>((u - 1) + 2 * (v - 2))), 9, 0};
      }
      return kBackground;
    })) << "palette";
  }
}

// Pixel data shorter than the header promises: the picture pass stops at the first pixel whose
// three bytes pass the end of the data; frame and shadow are drawn for the promised size.
TEST(DrawPictureTest, StopsAtTheEndOfShortPixelData) {
  struct ShortCase {
    const char* name;
    std::int32_t claimedWidth, claimedHeight;
  };
  const ShortCase cases[] = {
      {"two rows of four promised", 3, 4},
      {"wider rows promised: stops within a row", 5, 2},
      {"one row longer than all the data", 9, 1},
  };
  for (const ShortCase& c : cases) {
    // The real picture is 3 x 2 at 24 bits: rows of 12 bytes, 24 bytes in all.
    const std::vector<std::uint8_t> bytes = PictureBytes(3, 2, 24);
    Canvas canvas = MakeCanvas(12, 12, kBackground);
    const ImageHandle picture = MakePicture(3, 2, 24);
    DrawPicture(canvas, picture, WithFrame(1), 2, 2, c.claimedWidth, c.claimedHeight, 6);
    ImgFree(picture);
    const std::int64_t stride = c.claimedWidth * 3 + c.claimedWidth % 4;
    EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t u, std::int64_t v) {
      const std::int64_t j = u - 2, i = v - 2;
      if (In(j, 0, c.claimedWidth - 1) && In(i, 0, c.claimedHeight - 1)) {
        const std::int64_t q = i * stride + j * 3;
        if (q + 3 <= 24) return CanvasPixel{{bytes[q], bytes[q + 1], bytes[q + 2]}, 6, 0};
        return CanvasPixel{kWhite, 6, 0};
      }
      if (In(j, -1, c.claimedWidth) && In(i, -1, c.claimedHeight)) {
        return CanvasPixel{kWhite, 6, 0};
      }
      return kBackground;
    })) << c.name;
  }
}

// shrinkRatio 0.5 on 101 x 75 draws 50 x 37, read with rows padded by 2 bytes; a ratio of 1
// or allowShrink off draws the full size.
TEST(DrawPictureTest, ShrinkOnlyForRatiosStrictlyBetweenZeroAndOne) {
  const ImageHandle reference = MakePicture(101, 75, 24);
  ASSERT_TRUE(ImgResize(reference, 50, 37));
  const ImageRecord* shrunk = ImgDecode(reference);
  ASSERT_NE(shrunk, nullptr);
  ASSERT_EQ(shrunk->dataSize, 152u * 37u);

  struct ShrinkCase {
    const char* name;
    int allowShrink;
    double ratio;
    bool shrinks;
  };
  const ShrinkCase cases[] = {
      {"0.5 shrinks", 1, 0.5, true},
      {"ratio 1 draws full size", 1, 1.0, false},
      {"allowShrink off draws full size", 0, 0.5, false},
      {"ratio 0 draws full size", 1, 0.0, false},
  };
  for (const ShrinkCase& c : cases) {
    WallpaperSettings settings = Plain();
    settings.allowShrink = c.allowShrink;
    settings.shrinkRatio = c.ratio;
    Canvas canvas = MakeCanvas(112, 84, kBackground);
    const ImageHandle picture = MakePicture(101, 75, 24);
    DrawPicture(canvas, picture, settings, 3, 4, 101, 75, 1);
    ImgFree(picture);
    EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t u, std::int64_t v) {
      const std::int64_t j = u - 3, i = v - 4;
      if (c.shrinks) {
        if (!In(j, 0, 49) || !In(i, 0, 36)) return kBackground;
        const std::uint8_t* p = shrunk->pixels + i * 152 + j * 3;
        return CanvasPixel{{p[0], p[1], p[2]}, 1, 0};
      }
      if (!In(j, 0, 100) || !In(i, 0, 74)) return kBackground;
      return PicturePixel(u, v, 3, 4, 1);
    })) << c.name;
  }
  ImgFree(reference);
}

// The picture's pixels go through the tone (sepia winning over grey); the frame stays white.
TEST(DrawPictureTest, PicturePixelsAreTonedFrameIsNot) {
  WallpaperSettings settings = WithFrame(1);
  settings.tone = ToneFromFlags(true, true);
  Canvas canvas = MakeCanvas(8, 8, kBackground);
  Draw(canvas, settings, 2, 2, 3, 2, 4);
  EXPECT_TRUE(CanvasMatches(canvas, [&](std::int64_t u, std::int64_t v) {
    if (In(u, 2, 4) && In(v, 2, 3)) {
      const Bgr c = PositionColour(u - 2, v - 2);
      WallpaperSettings sepiaOnly;
      sepiaOnly.tone = Tone::kSepia;
      return CanvasPixel{ApplyTone(c.blue, c.green, c.red, sepiaOnly), 4, 0};
    }
    if (In(u, 1, 5) && In(v, 1, 4)) return CanvasPixel{kWhite, 4, 0};
    return kBackground;
  }));
}

TEST(DrawPictureTest, PicturesThatCannotBeDrawnLeaveTheCanvasAlone) {
  const WallpaperSettings settings = WithShadow(10, WithFrame(3));
  Canvas canvas = MakeCanvas(8, 8, kBackground);
  DrawPicture(canvas, 0, settings, 1, 1, 3, 3, 1);            // no image
  DrawPicture(canvas, 0xFFFFFFF0u, settings, 1, 1, 3, 3, 1);  // unknown handle
  const ImageHandle picture = MakePicture(3, 3, 24);
  DrawPicture(canvas, picture, settings, 1, 1, -3, 3, 1);  // negative size
  ImgFree(picture);
  EXPECT_TRUE(CanvasMatches(canvas, [](std::int64_t, std::int64_t) { return kBackground; }));
  Canvas empty;
  const ImageHandle other = MakePicture(3, 3, 24);
  DrawPicture(empty, other, settings, 0, 0, 3, 3, 1);  // no canvas: nothing to draw on
  ImgFree(other);
}

// ---------------------------------------------------------------------------------------------
// The drawing as written out step by step, examining every canvas pixel in the shadow and frame
// passes. DrawPicture visits only the pixels a shadow or frame can reach; both must agree.
void LiteralDrawPicture(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                        std::int32_t x, std::int32_t y, std::int32_t pictureWidth,
                        std::int32_t pictureHeight, std::int32_t layerIndex) {
  ImageRecord* record = ImgDecode(picture);
  if (record == nullptr) return;
  std::int64_t b = record->header->bitCount / 8;
  if (b < 3) {
    ImgTo24Bit(picture);
    record = ImgDecode(picture);
    if (record == nullptr) return;
    b = 3;
  }
  std::int64_t w = pictureWidth, h = pictureHeight, padding = pictureWidth % 4;
  if (settings.allowShrink && settings.shrinkRatio > 0 && settings.shrinkRatio < 1) {
    w = static_cast<std::int32_t>(pictureWidth * settings.shrinkRatio);
    h = static_cast<std::int32_t>(pictureHeight * settings.shrinkRatio);
    padding = w % 4;
    ImgResize(picture, static_cast<int>(w), static_cast<int>(h));
  }
  const std::int64_t stride = w * b + (b == 3 ? padding : 0);
  const std::int64_t f = settings.whiteFrame ? std::int64_t{settings.frameWidth} : 0;
  const std::uint8_t layerByte = static_cast<std::uint8_t>(layerIndex);
  const std::int64_t width = canvas.width, height = canvas.height;
  if (settings.shadow) {
    const float k = static_cast<float>(settings.shadowDistance / 10.0);
    for (std::int64_t v = 0; v < height; ++v) {
      for (std::int64_t u = 0; u < width; ++u) {
        if (u < x - f || v < y + f - h) continue;
        const std::size_t n = static_cast<std::size_t>(v * width + u);
        const std::int64_t d = std::int64_t{layerIndex} - canvas.layerPlane[n];
        const std::int64_t o = static_cast<std::int64_t>(static_cast<double>(d) * k);
        if (u - o < x - f || u - o > x + w + f || v + o < y - f || v + o > y + h + f) continue;
        if (canvas.ShadowMarked(n)) continue;
        for (int c = 0; c < 3; ++c) canvas.colourPlane[n * 3 + c] >>= 1;
        canvas.SetShadowMark(n, true);
      }
    }
  }
  if (settings.whiteFrame) {
    for (std::int64_t v = 0; v < height; ++v) {
      for (std::int64_t u = 0; u < width; ++u) {
        if (u < x - f || u > x + w + f - 1 || v < y - f || v > y + h + f - 1) continue;
        const std::size_t n = static_cast<std::size_t>(v * width + u);
        std::memset(&canvas.colourPlane[n * 3], 255, 3);
        canvas.layerPlane[n] = layerByte;
        canvas.SetShadowMark(n, false);
      }
    }
  }
  for (std::int64_t i = 0; i < h; ++i) {
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t u = x + j, v = y + i;
      if (u < 0 || u >= width || v < 0 || v >= height) continue;
      const std::int64_t q = i * stride + j * b;
      if (q + 3 > static_cast<std::int64_t>(record->dataSize)) return;
      const Bgr c =
          ApplyTone(record->pixels[q], record->pixels[q + 1], record->pixels[q + 2], settings);
      const std::size_t n = static_cast<std::size_t>(v * width + u);
      canvas.colourPlane[n * 3] = c.blue;
      canvas.colourPlane[n * 3 + 1] = c.green;
      canvas.colourPlane[n * 3 + 2] = c.red;
      canvas.layerPlane[n] = layerByte;
      canvas.SetShadowMark(n, false);
    }
  }
}

TEST(DrawPictureTest, MatchesTheFullScanOnRandomDrawings) {
  std::mt19937 random(20240607);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int kSizes[] = {0, 4, 8, 12, 16, 24, 40};
  const double kRatios[] = {0.5, 0.01f, 0.33, 0.999, 1.0, 0.0, 0.75};
  for (int round = 0; round < 3000; ++round) {
    const std::int32_t canvasWidth = kSizes[pick(1, 6)] * (pick(0, 30) == 0 ? 0 : 1);
    const std::int32_t canvasHeight = kSizes[pick(1, 6)];
    const int bits = std::array<int, 3>{8, 24, 32}[pick(0, 2)];
    const std::int32_t width = pick(1, 20), height = pick(1, 20);

    WallpaperSettings s;
    s.shadow = pick(0, 5) != 0;
    s.shadowDistance = pick(0, 9) == 0 ? pick(-60, 200) : pick(1, 50);
    s.whiteFrame = pick(0, 1);
    s.frameWidth = pick(0, 6);
    const bool grey = pick(0, 3) == 0;
    const bool sepia = pick(0, 3) == 0;
    s.tone = ToneFromFlags(grey, sepia);
    s.allowShrink = pick(0, 3) == 0;
    s.shrinkRatio = kRatios[pick(0, 6)];

    // Mostly the real header; sometimes a header promising more or fewer pixels than stored.
    std::int32_t claimedWidth = width, claimedHeight = height;
    if (pick(0, 5) == 0) claimedWidth = std::max(0, width + pick(-3, 6));
    if (pick(0, 5) == 0) claimedHeight = std::max(0, height + pick(-3, 6));

    std::int32_t layerIndex;
    switch (pick(0, 3)) {
      case 0:
        layerIndex = pick(0, 20);
        break;
      case 1:
        layerIndex = pick(0, 255);
        break;
      case 2:
        layerIndex = pick(256, 1100);
        break;
      default:
        layerIndex = pick(-40, 40);
        break;
    }
    const std::int32_t x = pick(-30, canvasWidth + 8), y = pick(-30, canvasHeight + 8);
    const bool smallLayers = pick(0, 1) == 0;

    Canvas fast, literal;
    ASSERT_TRUE(AllocateCanvas(&fast, canvasWidth, canvasHeight).ok());
    ASSERT_TRUE(AllocateCanvas(&literal, canvasWidth, canvasHeight).ok());
    for (std::size_t n = 0; n < fast.PixelCount(); ++n) {
      for (int c = 0; c < 3; ++c)
        fast.colourPlane[n * 3 + c] = static_cast<std::uint8_t>(pick(0, 255));
      fast.layerPlane[n] = static_cast<std::uint8_t>(smallLayers ? pick(0, 12) : pick(0, 255));
      fast.SetShadowMark(n, pick(0, 3) == 0);
    }
    const std::size_t count = fast.PixelCount();
    if (count != 0) {
      std::memcpy(literal.colourPlane.get(), fast.colourPlane.get(), count * 3);
      std::memcpy(literal.layerPlane.get(), fast.layerPlane.get(), count);
      std::memcpy(literal.shadowMarks.get(), fast.shadowMarks.get(), fast.ShadowMarkBytes());
    }

    const std::uint32_t seed = static_cast<std::uint32_t>(random());
    auto colour = [seed](std::int64_t j, std::int64_t i) {
      const std::uint32_t h = static_cast<std::uint32_t>(j * 73856093 ^ i * 19349663) ^ seed;
      return Bgr{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                 static_cast<std::uint8_t>(h >> 16)};
    };
    const ImageHandle a =
        bits == 8 ? MakePalettePicture(width, height) : MakePicture(width, height, bits, colour);
    const ImageHandle b =
        bits == 8 ? MakePalettePicture(width, height) : MakePicture(width, height, bits, colour);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    DrawPicture(fast, a, s, x, y, claimedWidth, claimedHeight, layerIndex);
    LiteralDrawPicture(literal, b, s, x, y, claimedWidth, claimedHeight, layerIndex);
    ImgFree(a);
    ImgFree(b);

    std::ostringstream what;
    what << "round " << round << ": canvas " << canvasWidth << "x" << canvasHeight << ", " << bits
         << "-bit " << width << "x" << height << " claimed " << claimedWidth << "x" << claimedHeight
         << " at (" << x << ", " << y << "), layer " << layerIndex << ", shadow " << s.shadow << "/"
         << s.shadowDistance << ", frame " << s.whiteFrame << "/" << s.frameWidth << ", shrink "
         << s.allowShrink << "/" << s.shrinkRatio;
    ASSERT_TRUE(CanvasMatches(fast, [&](std::int64_t u, std::int64_t v) {
      return PixelOf(literal, u, v);
    })) << what.str();
  }
}

}  // namespace
}  // namespace tilora
