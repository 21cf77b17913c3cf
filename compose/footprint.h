// What drawing one picture can do to the canvas: the pixels it may change and those it overwrites.
#pragma once

#include <cstdint>
#include <optional>

#include "imagelib/imagelib.h"
#include "settings/settings.h"

namespace tilora {

// A half-open rectangle of canvas pixels: columns left..right-1, rows bottom..top-1.
struct PixelRect {
  std::int64_t left = 0, bottom = 0, right = 0, top = 0;
  bool Empty() const { return left >= right || bottom >= top; }
  bool Contains(const PixelRect& other) const {
    return other.left >= left && other.right <= right && other.bottom >= bottom &&
           other.top <= top;
  }
  // The common part, or an empty rectangle.
  PixelRect Intersect(const PixelRect& other) const;
  bool operator==(const PixelRect&) const = default;
};

// The effect of one DrawPicture call, clipped to the canvas. |touches| bounds every pixel whose
// colour, layer byte or shadow mark it may change, for any layer bytes the canvas may hold;
// |covers| holds the pixels whose colour, layer byte and shadow mark it sets outright (the framed
// rectangle, or without a frame the picture itself), so nothing drawn before shows through them.
struct DrawFootprint {
  PixelRect touches;
  PixelRect covers;
  PixelRect picture = {};  // the picture's own pixels, without frame or shadow
};

// The size DrawPicture draws a pictureWidth x pictureHeight picture at on a canvasWidth x
// canvasHeight canvas, returning true when it differs from the picture's own. With fitPercent on
// (not 0; a hand-edited value below 5 counts as 5, above 100 as 100): shrunk, keeping its proportions (the other side truncated, at
// least 1), to fit a box of fitPercent % of the canvas's width and height (each truncated), and
// never enlarged. Otherwise shrunk, each side times shrinkRatio truncated, when allowShrink is on
// and 0 < shrinkRatio < 1. Else the size itself.
bool DrawnSize(const WallpaperSettings& settings, std::int64_t canvasWidth,
               std::int64_t canvasHeight, std::int32_t pictureWidth, std::int32_t pictureHeight,
               std::int32_t* width, std::int32_t* height);

// The region of a picture drawn at canvas column x, row y at drawnWidth x drawnHeight whose
// pixels land inside |shown| and the canvas: the only ones DrawPicture with |shown| draws. Empty
// when none do.
ImageRegion PictureRegionShown(std::int64_t canvasWidth, std::int64_t canvasHeight,
                               std::int64_t x, std::int64_t y, std::int32_t drawnWidth,
                               std::int32_t drawnHeight, const PixelRect& shown);

// The footprint of DrawPicture(canvas, picture, settings, x, y, pictureWidth, pictureHeight,
// layerIndex) on a canvasWidth x canvasHeight canvas, for a picture whose pixels can be had in
// full (as every picture of the image library can, memory permitting). Layer bytes present on the
// canvas are taken to be the low bytes of the slots before |layerIndex| (or 0). Returns nothing
// when the call draws nothing.
std::optional<DrawFootprint> PictureFootprint(std::int64_t canvasWidth, std::int64_t canvasHeight,
                                              const WallpaperSettings& settings, std::int64_t x,
                                              std::int64_t y, std::int32_t pictureWidth,
                                              std::int32_t pictureHeight, std::int64_t layerIndex);

}  // namespace tilora
