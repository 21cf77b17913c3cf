// Picture placement and the shuffle of the picture order.

#include "generate/placement.h"

#include <utility>

namespace tilora {

double PlacementRatio(double ratio) { return (ratio > 0.0 && ratio <= 1.0) ? ratio : 1.0; }

Position CentredPosition(std::int64_t canvasWidth, std::int64_t canvasHeight, std::int64_t width,
                         std::int64_t height, bool allowShrink, double shrinkRatio) {
  std::int64_t shownWidth = width, shownHeight = height;
  if (allowShrink) {
    const double ratio = PlacementRatio(shrinkRatio);
    shownWidth = static_cast<std::int64_t>(static_cast<double>(width) * ratio);
    shownHeight = static_cast<std::int64_t>(static_cast<double>(height) * ratio);
  }
  // Division of signed integers truncates toward zero: -477 / 2 gives -238.
  return Position{static_cast<std::int32_t>((canvasWidth - shownWidth) / 2),
                  static_cast<std::int32_t>((canvasHeight - shownHeight) / 2)};
}

Position RandomPosition(std::int64_t canvasWidth, std::int64_t canvasHeight, std::int64_t height,
                        double shrinkRatio, std::uint32_t r1, std::uint32_t r2) {
  const std::int64_t s =
      static_cast<std::int64_t>(static_cast<double>(height) * PlacementRatio(shrinkRatio));
  const auto spanX = static_cast<std::uint32_t>(canvasWidth + s);
  const auto spanY = static_cast<std::uint32_t>(canvasHeight + s);
  return Position{static_cast<std::int32_t>(static_cast<std::int64_t>(r1 % spanX) - s),
                  static_cast<std::int32_t>(static_cast<std::int64_t>(r2 % spanY) - s)};
}

void ShufflePictureOrder(std::vector<std::int32_t>* order, SimpleRandom* generator) {
  const std::size_t n = order->size();
  if (n == 0) return;
  // A draw gives 15 bits: up to 32,768 pictures each index takes one draw; beyond, two draws
  // (30 bits), so that every picture can be drawn.
  const bool wide = n > 32768;
  auto index = [generator, wide, n]() {
    std::size_t value = static_cast<std::size_t>(generator->Draw());
    if (wide) value = (value << 15) | static_cast<std::size_t>(generator->Draw());
    return value % n;
  };
  for (std::size_t i = 0; i < 5 * n; ++i) {
    const std::size_t a = index();
    const std::size_t b = index();
    if (a != b) std::swap((*order)[a], (*order)[b]);
  }
}

}  // namespace tilora
