// Background pictures: each back.* picture tiled over the whole colour plane.

#include <algorithm>
#include <cstring>

#include "compose/compose.h"
#include "compose/picture_lock.h"
#include "compose/tone_map.h"

namespace tilora {

void TileBackground(Canvas& canvas, ImageHandle picture, const WallpaperSettings& settings,
                    const BitmapInfoHeader& header) {
  std::int64_t b = 0;
  ImageRecord* record = LockForDrawing(picture, &b);
  if (record == nullptr) return;
  const std::int64_t w = header.width;
  const std::int64_t h = header.height;
  if (w <= 0 || h <= 0) return;
  if (canvas.width <= 0 || canvas.height <= 0 || !canvas.colourPlane) return;

  const std::int64_t stride = w * b + (b == 3 ? w % 4 : 0);
  // Only the bottom-left part of the picture, at most the canvas's size, is ever read. A record
  // holding fewer bytes than that part needs (a header that does not match the pixels) is not
  // tiled rather than read past its end.
  const std::int64_t rows = std::min<std::int64_t>(h, canvas.height);
  const std::int64_t columns = std::min<std::int64_t>(w, canvas.width);
  const std::int64_t dataSize = static_cast<std::int64_t>(record->dataSize);
  if (record->pixels == nullptr || rows - 1 > dataSize / stride) return;
  if ((rows - 1) * stride + (columns - 1) * b + 3 > dataSize) return;

  const ToneMap tone(settings);
  const std::size_t canvasStride = static_cast<std::size_t>(canvas.rowStride);
  const std::size_t tileBytes = static_cast<std::size_t>(columns) * 3;
  std::uint8_t* plane = canvas.colourPlane.get();
  for (std::int64_t v = 0; v < rows; ++v) {
    std::uint8_t* row = plane + static_cast<std::size_t>(v) * canvasStride;
    tone.Row(record->pixels + v * stride, static_cast<std::size_t>(b), row,
             static_cast<std::size_t>(columns));
    // Whole copies of the tile, doubling, keep the period w along the row.
    for (std::size_t done = tileBytes; done < canvasStride;) {
      const std::size_t n = std::min(done, canvasStride - done);
      std::memcpy(row + done, row, n);
      done += n;
    }
  }
  for (std::int64_t v = rows; v < canvas.height; ++v) {
    std::memcpy(plane + static_cast<std::size_t>(v) * canvasStride,
                plane + static_cast<std::size_t>(v - rows) * canvasStride, canvasStride);
  }
}

std::size_t DrawBackgrounds(Canvas& canvas, const WallpaperSettings& settings,
                            const std::vector<std::string>& backgroundList) {
  std::size_t loaded = 0;
  for (const std::string& path : backgroundList) {
    ImageHandle picture = 0;
    if (!LoadPicture(path, &picture) || picture == 0) continue;
    BitmapInfoHeader header;
    header.width = 0;
    header.height = 0;
    ImgGetHeader(picture, &header);
    TileBackground(canvas, picture, settings, header);
    ImgFree(picture);
    ++loaded;
  }
  return loaded;
}

}  // namespace tilora
