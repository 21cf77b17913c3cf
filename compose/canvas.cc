// The canvas: allocation, clearing and the header of the finished wallpaper.

#include "compose/canvas.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "base/large_memory.h"

namespace tilora {

// Gives the canvas its memory and keeps its three planes consistent with its size. AllocateCanvas
// maps each plane through MapPlane, which asks for at least one byte so that even a 0 x 0 canvas
// gets non-null planes, and hands them to the canvas only when all three exist. Each plane carries
// its mapped length in its deleter. The other functions derive plane lengths from the canvas's
// width and height, so those must not be changed apart from the planes.
CanvasPlane MapPlane(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  void* memory = MapLarge(bytes);
  if (memory == nullptr) return CanvasPlane(nullptr, PlaneRelease{0});
  return CanvasPlane(static_cast<std::uint8_t*>(memory), PlaneRelease{bytes});
}

void PlaneRelease::operator()(std::uint8_t* plane) const { UnmapLarge(plane, bytes); }

Status AllocateCanvas(Canvas* canvas, std::int32_t width, std::int32_t height) {
  // Emptying the canvas first gives each failure return below the same result, and lets the old
  // planes go before new ones are mapped.
  canvas->colourPlane.reset();
  canvas->layerPlane.reset();
  canvas->shadowMarks.reset();
  canvas->width = 0;
  canvas->height = 0;
  canvas->rowStride = 0;
  // The sign needs its own test, because -4 % 4 is 0 in C++.
  if (width < 0 || height < 0 || width % 4 != 0 || height % 4 != 0) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         std::to_string(width) + "x" + std::to_string(height));
  }
  // 9600 x 9600 needs 4 bytes and a bit for each of 92 160 000 pixels; the product is checked
  // in 64 bits all the same, against 5 bytes a pixel.
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // The second condition protects rowStride, a 32-bit width * 3: the widest multiple of 4 that
  // passes is 715827880.
  if (pixels * 5 > std::numeric_limits<std::size_t>::max() / 2 ||
      static_cast<std::uint64_t>(width) * 3 > static_cast<std::uint64_t>(INT32_MAX)) {
    return Status::Error(ErrorKind::kNoMemory, "", pixels * 5);
  }
  const std::size_t count = static_cast<std::size_t>(pixels);
  // Held in locals until all three are known to exist; on a failure the ones already mapped are
  // released on return.
  CanvasPlane colour = MapPlane(count * 3);
  CanvasPlane layer = MapPlane(count);
  CanvasPlane mark = MapPlane((count + 7) / 8);
  if (!colour || !layer || !mark) {
    return Status::Error(ErrorKind::kNoMemory, "", pixels * 5);
  }
  canvas->width = width;
  canvas->height = height;
  canvas->rowStride = width * 3;
  canvas->colourPlane = std::move(colour);
  canvas->layerPlane = std::move(layer);
  canvas->shadowMarks = std::move(mark);
  return Status::Ok();
}

void ClearCanvas(Canvas* canvas) {
  const std::size_t count = canvas->PixelCount();
  if (count == 0) return;
  if (canvas->colourPlane) std::memset(canvas->colourPlane.get(), 0, count * 3);
  if (canvas->layerPlane) std::memset(canvas->layerPlane.get(), 0, count);
  if (canvas->shadowMarks) std::memset(canvas->shadowMarks.get(), 0, canvas->ShadowMarkBytes());
}

void FaultInCanvas(Canvas* canvas, const std::function<bool()>& enough) {
  const std::size_t count = canvas->PixelCount();
  const std::pair<std::uint8_t*, std::size_t> planes[] = {
      {canvas->colourPlane.get(), count * 3},
      {canvas->layerPlane.get(), count},
      {canvas->shadowMarks.get(), canvas->ShadowMarkBytes()}};
  for (const auto& [plane, bytes] : planes) {
    for (std::size_t done = 0; plane != nullptr && done < bytes; done += kHugePageBytes) {
      // Asked before each step, so a caller waits for at most one step of up to kHugePageBytes.
      // Stopping here, or on a failed step, also leaves out the planes that follow.
      if (enough()) return;
      if (!FaultInPages(plane + done, std::min(kHugePageBytes, bytes - done))) return;
    }
  }
}

void ClearShadowMarks(Canvas& canvas, std::size_t index, std::size_t count) {
  std::uint8_t* marks = canvas.shadowMarks.get();
  std::size_t end = index + count;
  // The bits before the first whole byte, the whole bytes, then the bits after them.
  while (index < end && (index & 7) != 0) canvas.SetShadowMark(index++, false);
  // For index 3 and count 13, bits 3 to 7 go one by one, then byte 1 whole, with no tail. For
  // index 5 and count 2 the first loop already reaches the end and no byte is cleared whole. The
  // run must lie inside the canvas; nothing here checks it.
  const std::size_t wholeEnd = index + (end - index) / 8 * 8;
  if (wholeEnd > index) std::memset(marks + index / 8, 0, (wholeEnd - index) / 8);
  for (index = wholeEnd; index < end; ++index) canvas.SetShadowMark(index, false);
}

BitmapInfoHeader CanvasHeader(const Canvas& canvas) {
  BitmapInfoHeader header;
  header.size = 40;
  header.width = canvas.width;
  header.height = canvas.height;
  header.planes = 1;
  header.bitCount = 24;
  header.compression = 0;
  // No row padding is counted: the width is a multiple of 4, so width * 3 already is one too.
  header.sizeImage = static_cast<std::uint32_t>(canvas.PixelCount() * 3);
  return header;
}

}  // namespace tilora
