// The canvas: the wallpaper under construction, with its colour, layer and shadow-mark planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "imagelib/imagelib.h"
#include "base/status.h"

namespace tilora {

// Returns a plane of AllocateCanvas (a mapping of |bytes|) to the system.
struct PlaneRelease {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* plane) const;
};
using CanvasPlane = std::unique_ptr<std::uint8_t[], PlaneRelease>;

// A plane of |bytes| (at least one) fresh zero pages (MapLarge), owned by the caller; empty
// (nullptr) when they cannot be had.
CanvasPlane MapPlane(std::size_t bytes);

// Planes are indexed bottom row first: pixel (u, v) is index v * width + u, at index * 3 in
// colourPlane (blue, green, red), at index in layerPlane and at bit index % 8 of byte index / 8
// in shadowMarks.
struct Canvas {
  std::int32_t width = 0;   // a multiple of 4
  std::int32_t height = 0;  // a multiple of 4
  std::int32_t rowStride = 0;  // width * 3
  CanvasPlane colourPlane;
  CanvasPlane layerPlane;   // low 8 bits of the covering layerIndex
  CanvasPlane shadowMarks;  // one bit per pixel: set once a shadow darkened the pixel

  std::size_t PixelCount() const { return static_cast<std::size_t>(width) * height; }
  std::size_t ShadowMarkBytes() const { return (PixelCount() + 7) / 8; }
  bool ShadowMarked(std::size_t index) const {
    return (shadowMarks[index >> 3] >> (index & 7) & 1) != 0;
  }
  void SetShadowMark(std::size_t index, bool marked) {
    const auto bit = static_cast<std::uint8_t>(1u << (index & 7));
    if (marked) {
      shadowMarks[index >> 3] |= bit;
    } else {
      shadowMarks[index >> 3] &= static_cast<std::uint8_t>(~bit);
    }
  }
};

// Clears the shadow marks of the |count| pixels from |index| on (one run of a row).
void ClearShadowMarks(Canvas& canvas, std::size_t index, std::size_t count);

// Allocates the three planes of a |width| x |height| canvas, zero-filled, replacing any earlier
// planes; the canvas owns them. They are fresh pages (huge pages where the system gives them),
// which the system zero-fills as they are first touched: a part never drawn costs nothing. On
// failure the canvas is left empty (width and height 0) and the status is kInvalidArgument
// (detail: "WIDTHxHEIGHT") for a size negative or not a multiple of 4, or kNoMemory (value:
// 5 * width * height) when those bytes cannot be had.
Status AllocateCanvas(Canvas* canvas, std::int32_t width, std::int32_t height);

// Faults in the pages of the three planes without changing them (see FaultInPages), a few at a
// time, until they are all in or |enough| returns true: for a caller with time to spare before it
// draws, whose drawing then finds them present.
void FaultInCanvas(Canvas* canvas, const std::function<bool()>& enough);

// Sets every byte of the three planes to 0: black, layer 0, no shadow marks. A canvas without
// planes is left as it is.
void ClearCanvas(Canvas* canvas);

// The header that hands the colour plane to ImgCreate: size 40, width x height, one plane,
// 24 bits, no compression, image size width * height * 3, other fields 0.
BitmapInfoHeader CanvasHeader(const Canvas& canvas);

}  // namespace tilora
