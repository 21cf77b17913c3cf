// Which pictures of a wallpaper can show: a picture whose every touched pixel is covered by the
// pictures drawn after it cannot change a byte of the result, so it need not be decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tilora {

// A half-open rectangle of canvas pixels: columns left..right-1, rows bottom..top-1.
struct PixelRect {
  std::int64_t left = 0, bottom = 0, right = 0, top = 0;
  bool Empty() const { return left >= right || bottom >= top; }
  bool Contains(const PixelRect& other) const {
    return other.left >= left && other.right <= right && other.bottom >= bottom &&
           other.top <= top;
  }
  PixelRect Intersect(const PixelRect& other) const;
};

// What one drawn picture does to the canvas, clipped to it: |touches| bounds every pixel it may
// change (frame, picture and shadow for any layer it may meet); |covers| is the set of pixels it
// certainly overwrites entirely (colour, layer byte and shadow mark).
struct SlotFootprint {
  PixelRect touches;
  PixelRect covers;
};

// Returns true when |query| lies wholly inside the union of |rects|. Exact up to a work budget;
// past it the answer is false (conservative: the picture is then decoded).
bool CoveredByUnion(const PixelRect& query, const std::vector<PixelRect>& rects);

// For the slots of one wallpaper in draw order (nothing for a slot that draws nothing), returns
// which ones can show: slot j can show unless its |touches| is covered by the |covers| of the
// slots drawn after it.
std::vector<bool> PlanVisibleSlots(const std::vector<std::optional<SlotFootprint>>& slots);

}  // namespace tilora
