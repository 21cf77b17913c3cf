// DrawPicture: one picture onto the canvas with its shadow, frame and tone.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "compose/compose.h"
#include "compose/footprint.h"
#include "compose/picture_lock.h"
#include "compose/tone_map.h"

namespace tilora {
namespace {

// A closed range of columns and rows; empty when a low end passes its high end.
struct Box {
  std::int64_t u0, u1, v0, v1;
  bool Contains(std::int64_t u, std::int64_t v) const {
    return u >= u0 && u <= u1 && v >= v0 && v <= v1;
  }
};

// The shadow pass. A pixel (u, v) of the canvas with u >= x - f and v >= y + f - h lies in the
// shadow when (u - o, v + o) falls in |rect|, o being the offset of the layer byte it holds.
// Only rows and columns that some offset can reach are visited, and pixels in |covered| (which
// the frame or picture pass overwrites in full afterwards) are left out.
void ShadowPass(Canvas& canvas, const Box& rect, std::int64_t minU, std::int64_t minV,
                std::int64_t layerIndex, std::int32_t shadowDistance, const Box& covered) {
  const double k = static_cast<float>(shadowDistance / 10.0);
  std::array<std::int64_t, 256> offsetOf;
  for (int layer = 0; layer < 256; ++layer) {
    // Exact for every index the run produces: a 32-bit d times a 24-bit mantissa.
    offsetOf[layer] = static_cast<std::int64_t>(static_cast<double>(layerIndex - layer) * k);
  }
  std::array<std::int64_t, 256> offsets = offsetOf;
  std::sort(offsets.begin(), offsets.end());
  const auto offsetsEnd = std::unique(offsets.begin(), offsets.end());

  const std::int64_t width = canvas.width;
  const std::int64_t height = canvas.height;
  const std::int64_t vFirst = std::max({minV, std::int64_t{0}, rect.v0 - *(offsetsEnd - 1)});
  const std::int64_t vLast = std::min(height - 1, rect.v1 - offsets.front());
  std::uint8_t* colour = canvas.colourPlane.get();
  const std::uint8_t* layers = canvas.layerPlane.get();
  std::uint8_t* marks = canvas.shadowMarks.get();

  auto scan = [&](std::int64_t v, std::int64_t uFirst, std::int64_t uLast) {
    for (std::int64_t u = uFirst; u <= uLast; ++u) {
      const std::size_t index = static_cast<std::size_t>(v * width + u);
      const auto bit = static_cast<std::uint8_t>(1u << (index & 7));
      if ((marks[index >> 3] & bit) != 0) continue;
      const std::int64_t o = offsetOf[layers[index]];
      if (!rect.Contains(u - o, v + o)) continue;
      std::uint8_t* pixel = colour + index * 3;
      pixel[0] >>= 1;
      pixel[1] >>= 1;
      pixel[2] >>= 1;
      marks[index >> 3] |= bit;
    }
  };

  for (std::int64_t v = vFirst; v <= vLast; ++v) {
    // The offsets that can bring row v into the rectangle's rows: rect.v0 - v <= o <= rect.v1 - v.
    const auto low = std::lower_bound(offsets.begin(), offsetsEnd, rect.v0 - v);
    const auto high = std::upper_bound(offsets.begin(), offsetsEnd, rect.v1 - v);
    if (low >= high) continue;
    const std::int64_t uFirst = std::max({minU, std::int64_t{0}, rect.u0 + *low});
    const std::int64_t uLast = std::min(width - 1, rect.u1 + *(high - 1));
    if (v >= covered.v0 && v <= covered.v1 && covered.u0 <= covered.u1) {
      scan(v, uFirst, std::min(uLast, covered.u0 - 1));
      scan(v, std::max(uFirst, covered.u1 + 1), uLast);
    } else {
      scan(v, uFirst, uLast);
    }
  }
}

// Whitens the part of |frame| inside the canvas and gives it to |layerByte|.
void FramePass(Canvas& canvas, const Box& frame, std::uint8_t layerByte) {
  const std::int64_t u0 = std::max<std::int64_t>(frame.u0, 0);
  const std::int64_t u1 = std::min<std::int64_t>(frame.u1, canvas.width - 1);
  const std::int64_t v0 = std::max<std::int64_t>(frame.v0, 0);
  const std::int64_t v1 = std::min<std::int64_t>(frame.v1, canvas.height - 1);
  if (u0 > u1) return;
  const std::size_t count = static_cast<std::size_t>(u1 - u0 + 1);
  for (std::int64_t v = v0; v <= v1; ++v) {
    const std::size_t index = static_cast<std::size_t>(v * canvas.width + u0);
    std::memset(canvas.colourPlane.get() + index * 3, 255, count * 3);
    std::memset(canvas.layerPlane.get() + index, layerByte, count);
    ClearShadowMarks(canvas, index, count);
  }
}

// Byte offset of picture pixel (j, i), or -1 when that pixel's three bytes do not lie within
// [0, dataSize). Guards the products against overflow for any size.
std::int64_t SourceOffset(std::int64_t i, std::int64_t j, std::int64_t stride, std::int64_t b,
                          std::int64_t dataSize) {
  if (stride > 0 && i > dataSize / stride) return -1;
  const std::int64_t q = i * stride + j * b;
  if (q < 0 || q > dataSize - 3) return -1;
  return q;
}

// The picture pass: rows bottom to top, columns left to right, positions outside the canvas
// and outside |part| (picture pixels) skipped; it stops at the first pixel whose bytes do not lie
// within the pixel data.
void PicturePass(Canvas& canvas, const ImageRecord& record, std::int64_t x, std::int64_t y,
                 std::int64_t w, std::int64_t h, std::int64_t stride, std::int64_t b,
                 std::uint8_t layerByte, const ToneMap& tone, const ImageRegion& part) {
  const std::uint8_t* pixels = record.pixels;
  const std::int64_t dataSize = pixels == nullptr ? 0 : static_cast<std::int64_t>(record.dataSize);
  const std::int64_t iFirst = std::max<std::int64_t>({0, -y, part.bottom});
  const std::int64_t iEnd = std::min<std::int64_t>({h, canvas.height - y, part.top});
  const std::int64_t jFirst = std::max<std::int64_t>({0, -x, part.left});
  const std::int64_t jEnd = std::min<std::int64_t>({w, canvas.width - x, part.right});
  if (jFirst >= jEnd) return;
  for (std::int64_t i = iFirst; i < iEnd; ++i) {
    const std::int64_t q = SourceOffset(i, jFirst, stride, b, dataSize);
    if (q < 0) return;
    const std::int64_t fitting = (dataSize - 3 - q) / b + 1;
    const std::int64_t count = std::min(jEnd - jFirst, fitting);
    const std::size_t index = static_cast<std::size_t>((y + i) * canvas.width + x + jFirst);
    tone.Row(pixels + q, static_cast<std::size_t>(b), canvas.colourPlane.get() + index * 3,
             static_cast<std::size_t>(count));
    std::memset(canvas.layerPlane.get() + index, layerByte, static_cast<std::size_t>(count));
    ClearShadowMarks(canvas, index, static_cast<std::size_t>(count));
    if (count < jEnd - jFirst) return;
  }
}

}  // namespace

void DrawPicture(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                 std::int32_t x, std::int32_t y, std::int32_t pictureWidth,
                 std::int32_t pictureHeight, std::int32_t layerIndex, const PixelRect* shown) {
  if (pictureWidth < 0 || pictureHeight < 0) return;
  // The shrink comes before the lock: a picture not decoded yet is then decoded straight at a
  // reduced scale. Converting to 24 bits before or after resampling gives the same pixels, and
  // a picture that cannot be had fails here as it would at the lock: nothing is drawn.
  std::int32_t drawnWidth = 0, drawnHeight = 0;
  std::int64_t padding = pictureWidth % 4;
  // The picture's pixels drawn: all, or those |shown| keeps.
  ImageRegion part{0, 0, pictureWidth, pictureHeight};
  if (DrawnSize(settings, canvas.width, canvas.height, pictureWidth, pictureHeight, &drawnWidth,
                &drawnHeight)) {
    padding = drawnWidth % 4;
    part = ImageRegion{0, 0, drawnWidth, drawnHeight};
    if (shown != nullptr) {
      part = PictureRegionShown(canvas.width, canvas.height, x, y, drawnWidth, drawnHeight,
                                *shown);
    }
    // Pixels left at the old size would be read with the new size's rows: a skewed picture.
    if (!ImgResize(picture, drawnWidth, drawnHeight, shown != nullptr ? &part : nullptr)) return;
  }
  const std::int64_t w = drawnWidth;
  const std::int64_t h = drawnHeight;
  std::int64_t b = 0;
  ImageRecord* record = LockForDrawing(picture, &b);
  if (record == nullptr) return;
  if (canvas.width <= 0 || canvas.height <= 0 || !canvas.colourPlane || !canvas.layerPlane ||
      !canvas.shadowMarks) {
    return;
  }

  const std::int64_t stride = w * b + (b == 3 ? padding : 0);
  const std::int64_t f = settings.whiteFrame ? std::int64_t{settings.frameWidth} : 0;
  const std::uint8_t layerByte = static_cast<std::uint8_t>(layerIndex);
  const Box framed{x - f, x + w + f - 1, y - f, y + h + f - 1};

  if (settings.shadow) {
    // What the frame or picture pass overwrites entirely need not be shaded first: the framed
    // rectangle, or without a frame the picture when all of its pixels lie within the data.
    const std::int64_t dataSize =
        record->pixels == nullptr ? 0 : static_cast<std::int64_t>(record->dataSize);
    const bool pictureComplete =
        w > 0 && h > 0 && stride >= 0 && SourceOffset(h - 1, w - 1, stride, b, dataSize) >= 0;
    Box covered{0, -1, 0, -1};
    if (settings.whiteFrame) {
      covered = framed;
    } else if (pictureComplete) {
      covered = Box{x, x + w - 1, y, y + h - 1};
    }
    const Box rect{x - f, x + w + f, y - f, y + h + f};
    ShadowPass(canvas, rect, x - f, y + f - h, layerIndex, settings.shadowDistance, covered);
  }
  if (settings.whiteFrame) FramePass(canvas, framed, layerByte);
  PicturePass(canvas, *record, x, y, w, h, stride, b, layerByte, ToneMap(settings), part);
}

}  // namespace tilora
