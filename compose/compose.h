// Picture compositing: shrink, drop shadow by layer depth, white frame, tone; background tiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compose/canvas.h"
#include "imagelib/imagelib.h"
#include "settings/settings.h"

namespace tilora {

struct Bgr {
  std::uint8_t blue, green, red;
  bool operator==(const Bgr&) const = default;
};

// The pixel after the tone in force: unchanged, grey (monochrome) or sepia (sepia wins).
Bgr ApplyTone(std::uint8_t blue, std::uint8_t green, std::uint8_t red,
              const WallpaperSettings& settings);

// Composites one picture with its shadow, frame and tone at canvas column x, row y (its bottom
// row; either may be negative or past the canvas). pictureWidth/pictureHeight are the header's
// size before any shrink; rowPadding is pictureWidth mod 4. The picture is changed in place
// (converted to 24 bits, resized) and stays the caller's. Draws nothing when it cannot be locked.
void DrawPicture(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                 std::int32_t x, std::int32_t y, std::int32_t pictureWidth,
                 std::int32_t pictureHeight, std::int32_t rowPadding, std::int32_t layerIndex);

// Tiles one loaded picture over the whole colour plane from the bottom-left corner, toned,
// using the width and height of |header|. Draws nothing for no record or an empty size.
void TileBackground(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                    const BitmapInfoHeader& header);

// Loads each path of |backgroundList| in order and tiles every one that loads, releasing each
// before the next. Paths that are no loadable picture are skipped silently.
void DrawBackgrounds(Canvas& canvas, const WallpaperSettings& settings,
                     const std::vector<std::string>& backgroundList);

}  // namespace tilora
