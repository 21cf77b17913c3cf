/*
 * Works out, without touching a pixel, which part of a canvas a picture's drawing can change and
 * which part of the picture shows there. The drawn size is settled first from the settings; the
 * footprint then places that size at (x, y), widens it by the frame and the shadow's reach, and
 * cuts the results to the canvas. Rectangles exclude their right and top edges. PictureRegionShown
 * takes the drawn size, not the picture's own.
 */
#include "compose/footprint.h"

#include <algorithm>

namespace tilora {

PixelRect PixelRect::Intersect(const PixelRect& other) const {
  PixelRect result{std::max(left, other.left), std::max(bottom, other.bottom),
                   std::min(right, other.right), std::min(top, other.top)};
  // Columns 0..4 against 6..9 would give left 6 and right 4; such crossed edges are replaced by a
  // default rectangle.
  if (result.Empty()) return PixelRect{};
  return result;
}

// Returns true when a scaling rule set the size; otherwise the outputs hold the picture's own
// size. A nonzero fitPercent wins, so shrinkRatio is then ignored even if the picture already
// fits.
bool DrawnSize(const WallpaperSettings& settings, std::int64_t canvasWidth,
               std::int64_t canvasHeight, std::int32_t pictureWidth, std::int32_t pictureHeight,
               std::int32_t* width, std::int32_t* height) {
  *width = pictureWidth;
  *height = pictureHeight;
  if (settings.fitPercent != 0) {
    const std::int64_t percent = std::clamp<std::int64_t>(settings.fitPercent, 5, 100);
    const std::int64_t boxWidth = std::max<std::int64_t>(canvasWidth * percent / 100, 1);
    const std::int64_t boxHeight = std::max<std::int64_t>(canvasHeight * percent / 100, 1);
    const std::int64_t w = pictureWidth, h = pictureHeight;
    if (w <= 0 || h <= 0 || (w <= boxWidth && h <= boxHeight)) return false;
    // Cross-multiplying compares the proportions without rounding. An 800 x 600 picture in a 500 x
    // 250 box gives 200000 <= 300000, so the height becomes 250 and the width 333. The floor of 1
    // keeps very thin pictures from vanishing.
    if (w * boxHeight <= h * boxWidth) {  // the height decides
      *height = static_cast<std::int32_t>(boxHeight);
      *width = static_cast<std::int32_t>(std::max<std::int64_t>(w * boxHeight / h, 1));
    } else {
      *width = static_cast<std::int32_t>(boxWidth);
      *height = static_cast<std::int32_t>(std::max<std::int64_t>(h * boxWidth / w, 1));
    }
    return true;
  }
  const double ratio = settings.shrinkRatio;
  if (settings.allowShrink && ratio > 0.0 && ratio < 1.0) {
    *width = static_cast<std::int32_t>(pictureWidth * ratio);
    *height = static_cast<std::int32_t>(pictureHeight * ratio);
    return true;
  }
  return false;
}

ImageRegion PictureRegionShown(std::int64_t canvasWidth, std::int64_t canvasHeight,
                               std::int64_t x, std::int64_t y, std::int32_t drawnWidth,
                               std::int32_t drawnHeight, const PixelRect& shown) {
  const PixelRect part = PixelRect{x, y, x + drawnWidth, y + drawnHeight}
                             .Intersect(PixelRect{0, 0, canvasWidth, canvasHeight})
                             .Intersect(shown);
  if (part.Empty()) return ImageRegion{};
  // Counted from the drawn picture's left bottom corner: 12 columns at x = -5 on a canvas 8 wide
  // give 5..12. Each value lies within the drawn size, so it fits 32 bits.
  return ImageRegion{static_cast<std::int32_t>(part.left - x),
                     static_cast<std::int32_t>(part.bottom - y),
                     static_cast<std::int32_t>(part.right - x),
                     static_cast<std::int32_t>(part.top - y)};
}

std::optional<DrawFootprint> PictureFootprint(std::int64_t canvasWidth, std::int64_t canvasHeight,
                                              const WallpaperSettings& settings, std::int64_t x,
                                              std::int64_t y, std::int32_t pictureWidth,
                                              std::int32_t pictureHeight, std::int64_t layerIndex) {
  // A picture size of zero passes, since a frame or shadow can still mark pixels around it.
  if (pictureWidth < 0 || pictureHeight < 0 || canvasWidth <= 0 || canvasHeight <= 0) {
    return std::nullopt;
  }
  std::int32_t drawnWidth = 0, drawnHeight = 0;
  DrawnSize(settings, canvasWidth, canvasHeight, pictureWidth, pictureHeight, &drawnWidth,
            &drawnHeight);
  const std::int64_t w = drawnWidth;
  const std::int64_t h = drawnHeight;
  const bool framed = settings.whiteFrame;
  const std::int64_t f = framed ? std::int64_t{settings.frameWidth} : 0;
  const PixelRect canvas{0, 0, canvasWidth, canvasHeight};

  DrawFootprint footprint;
  footprint.picture = PixelRect{x, y, x + w, y + h}.Intersect(canvas);
  footprint.covers = framed ? PixelRect{x - f, y - f, x + w + f, y + h + f}.Intersect(canvas)
                            : PixelRect{x, y, x + w, y + h}.Intersect(canvas);
  footprint.touches = footprint.covers;
  if (settings.shadow) {
    // The offsets o = trunc(d * k) for d = layerIndex - L over the layer bytes L that slots
    // 0..layerIndex-1 leave (their low bytes) and the background's 0.
    const double k = static_cast<float>(settings.shadowDistance / 10.0);
    // A layer byte has 256 values, so more rounds add nothing; the minimum of 1 keeps the
    // background's 0 in the search.
    const std::int64_t layers = std::clamp<std::int64_t>(layerIndex, 1, 256);
    std::int64_t offsetLow = INT64_MAX, offsetHigh = INT64_MIN;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
      // The float k matters before truncation: distance 7 over 10 layers gives 6, not 7. A
      // negative distance reverses the order of the offsets, so both extremes are tracked.
      const auto o = static_cast<std::int64_t>(static_cast<double>(layerIndex - layer) * k);
      offsetLow = std::min(offsetLow, o);
      offsetHigh = std::max(offsetHigh, o);
    }
    // (u, v) is shaded when (u - o, v + o) lies in the closed rectangle x-f..x+w+f, y-f..y+h+f,
    // with u >= x - f and v >= y + f - h.
    const PixelRect shadow =
        PixelRect{std::max(x - f + offsetLow, x - f), std::max(y - f - offsetHigh, y + f - h),
                  x + w + f + offsetHigh + 1, y + h + f - offsetLow + 1}
            .Intersect(canvas);
    // The result is a bounding box and may include unchanged pixels. A 3 x 5 picture at (5, 5),
    // layer 3, distance 10, no frame, has offsets 1..3: the shadow box is columns 6..12, rows
    // 2..10, and touches becomes 5..12, 2..10. An empty covers is left out so its edges cannot
    // stretch the box.
    if (!shadow.Empty()) {
      footprint.touches = footprint.touches.Empty()
                              ? shadow
                              : PixelRect{std::min(shadow.left, footprint.touches.left),
                                          std::min(shadow.bottom, footprint.touches.bottom),
                                          std::max(shadow.right, footprint.touches.right),
                                          std::max(shadow.top, footprint.touches.top)};
    }
  }
  return footprint;
}

}  // namespace tilora
