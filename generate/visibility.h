// Which pictures of a wallpaper can show: a picture whose every touched pixel is covered by the
// pictures drawn after it cannot change a byte of the result, so it need not be decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compose/footprint.h"

namespace tilora {

// What one drawn picture does to the canvas (compose/footprint.h).
using SlotFootprint = DrawFootprint;

// Returns true when |query| lies wholly inside the union of |rects|. Exact up to a work budget;
// past it the answer is false (conservative: the picture is then decoded).
bool CoveredByUnion(const PixelRect& query, const std::vector<PixelRect>& rects);

// For the slots of one wallpaper in draw order (nothing for a slot that draws nothing), returns
// which ones can show: slot j can show unless its |touches| is covered by the |covers| of the
// slots drawn after it.
std::vector<bool> PlanVisibleSlots(const std::vector<std::optional<SlotFootprint>>& slots);

// The bounding box of the part of |query| outside the union of |rects| (empty when |query| is
// covered). Exact up to a work budget; past it the answer is |query| itself (conservative).
PixelRect UncoveredBounds(const PixelRect& query, const std::vector<PixelRect>& rects);

// For the same slots, the canvas pixels of each slot's picture that can show: the bounding box of
// its |picture| outside the |covers| of the slots drawn after it (empty for a slot that draws
// nothing, or whose picture is covered). A picture's pixels outside it need not be decoded.
std::vector<PixelRect> PlanShownPictures(const std::vector<std::optional<SlotFootprint>>& slots);

}  // namespace tilora
