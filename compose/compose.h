// Picture compositing: shrink, drop shadow by layer depth, white frame, tone; background tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compose/canvas.h"
#include "compose/footprint.h"
#include "imagelib/imagelib.h"
#include "settings/settings.h"

namespace tilora {

struct Bgr {
  std::uint8_t blue, green, red;
  bool operator==(const Bgr&) const = default;
};

// The pixel after the tone in force: unchanged with no tone; grey (Y, Y, Y) with Y the truncated
// sum green * 0.587f + blue * 0.114f + red * 0.299f; sepia (Y * 145 / 255, Y * 200 / 255,
// Y * 240 / 255). Never fails.
Bgr ApplyTone(std::uint8_t blue, std::uint8_t green, std::uint8_t red,
              const WallpaperSettings& settings);

// Composites one picture at canvas column x, row y (its bottom row; either may be negative or
// past the canvas): shrinks it to DrawnSize (footprint.h: fitted to fitPercent of the canvas, or
// by shrinkRatio when allowShrink is on and 0 < shrinkRatio < 1), then casts its
// shadow (offset by layerIndex minus each pixel's layer byte), draws its white frame, and copies
// its pixels through the tone, stopping at the first pixel whose bytes lie past the pixel data.
// pictureWidth/pictureHeight are the header's size before any shrink; the pixel rows are read
// as laid out for that size (RowStride), or for the shrunk size once resized. The picture is
// changed in place (converted to 24 bits, resized) and stays the caller's. Draws nothing when the
// picture cannot be locked, stays under 24 bits after the conversion, has more than 32 bits per
// pixel, a negative size, or cannot be resized.
// With |shown| (canvas pixels; the picture's pixels outside it are all covered by pictures drawn
// later), a picture that is shrunk is decoded, resampled and drawn only within it
// (PictureRegionShown): the shadow and frame are drawn in full and the finished wallpaper is the
// same. A caller that shrinks the picture ahead passes the same region to ImgResize.
void DrawPicture(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                 std::int32_t x, std::int32_t y, std::int32_t pictureWidth,
                 std::int32_t pictureHeight, std::int32_t layerIndex,
                 const PixelRect* shown = nullptr);

// Tiles one loaded picture over the whole colour plane from the bottom-left corner, toned,
// using the width and height of |header|; the layer and shadow-mark planes are not touched.
// The picture is converted to 24 bits in place when it has fewer and stays the caller's. Draws
// nothing for no record, an empty size, more than 32 bits per pixel, or pixel data shorter than
// the part of the picture the canvas shows.
void TileBackground(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                    const BitmapInfoHeader& header);

// Loads each path of |backgroundList| (the back.* files of the program's folder, already sorted
// by the caller) in order and tiles every one that loads, releasing each before the next; the
// last one that loads is the one that shows. Paths that are no loadable picture are skipped
// silently. Returns how many loaded.
std::size_t DrawBackgrounds(Canvas& canvas, const WallpaperSettings& settings,
                            const std::vector<std::string>& backgroundList);

}  // namespace tilora
