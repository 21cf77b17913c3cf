// The canvas: the wallpaper under construction, with its colour, layer and shadow-mark planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imagelib/imagelib.h"
#include "base/status.h"

namespace tilora {

// Planes are indexed bottom row first: row v starts at v * rowStride in colourPlane (blue, green,
// red per pixel) and at v * width in the two byte planes.
struct Canvas {
  std::int32_t width = 0;   // a multiple of 4
  std::int32_t height = 0;  // a multiple of 4
  std::int32_t rowStride = 0;  // width * 3
  std::unique_ptr<std::uint8_t[]> colourPlane;
  std::unique_ptr<std::uint8_t[]> layerPlane;       // low 8 bits of the covering layerIndex
  std::unique_ptr<std::uint8_t[]> shadowMarkPlane;  // 1 once a shadow darkened the pixel

  std::size_t PixelCount() const { return static_cast<std::size_t>(width) * height; }
};

// Allocates the three planes of a |width| x |height| canvas, zero-filled, replacing any earlier
// planes; the canvas owns them. On failure the canvas is left empty (width and height 0) and the
// status is kInvalidArgument (detail: "WIDTHxHEIGHT") for a size negative or not a multiple of
// 4, or kNoMemory (value: 5 * width * height) when those bytes cannot be had.
Status AllocateCanvas(Canvas* canvas, std::int32_t width, std::int32_t height);

// Sets every byte of the three planes to 0: black, layer 0, no shadow marks. A canvas without
// planes is left as it is.
void ClearCanvas(Canvas* canvas);

// The header that hands the colour plane to ImgCreate: size 40, width x height, one plane,
// 24 bits, no compression, image size width * height * 3, other fields 0.
BitmapInfoHeader CanvasHeader(const Canvas& canvas);

}  // namespace tilora
