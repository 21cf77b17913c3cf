// Placement: where the run puts each picture of a wallpaper, and the shuffle of the picture order.
#pragma once

#include <cstdint>
#include <vector>

#include "generate/random.h"

namespace tilora {

// A picture's canvas column (its leftmost) and row (its bottom, counted up from the bottom).
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

// The shrink ratio the placement works with: |ratio| itself from just above 0 up to 1; any other
// value (0, negative, above 1 or not a number, only from a hand-edited file) gives 1, the size
// the compositing then draws such a picture at.
double PlacementRatio(double ratio);

// The centred position of a w x h picture on a W x H canvas: x = (W - w') / 2, y = (H - h') / 2,
// truncating, where w' and h' are the shrunk size (w x ratio, h x ratio, truncated) when
// |allowShrink| is set and w and h otherwise.
Position CentredPosition(std::int64_t canvasWidth, std::int64_t canvasHeight, std::int64_t width,
                         std::int64_t height, bool allowShrink, double shrinkRatio);

// The random position of a picture |height| high on a W x H canvas from two draws r1 and r2:
// with s = height x ratio (truncated, whether or not shrinking is allowed), x = (r1 mod (W + s))
// - s and y = (r2 mod (H + s)) - s, remainders of unsigned 32-bit numbers. Needs W, H >= 1,
// height >= 0 and W + s, H + s below 2^32.
Position RandomPosition(std::int64_t canvasWidth, std::int64_t canvasHeight, std::int64_t height,
                        double shrinkRatio, std::uint32_t r1, std::uint32_t r2);

// Shuffles |order| in place: 5 x n times, a = draw mod n, b = draw mod n, and the entries at a and
// b are swapped when they differ. Draws exactly 10 x n numbers from |generator| (none for n = 0).
void ShufflePictureOrder(std::vector<std::int32_t>* order, SimpleRandom* generator);

}  // namespace tilora
