// A wallpaper's pixels outside the run: views of the canvas, scaled-down copies for a preview,
// and the save of pixels a run composed without writing them.
#pragma once

#include <cstdint>
#include <vector>

#include "generate/output_file.h"
#include "settings/settings.h"

namespace tilora {

// The colour plane of a canvas, borrowed: blue, green, red per pixel, bottom row first, row v
// at v * rowStride. Valid only as long as its owner says.
struct CanvasPixels {
  const std::uint8_t* bgr = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rowStride = 0;
};

// Pixels owned by value, in the canvas's layout (blue, green, red, bottom row first, rows of
// width * 3 bytes): what a run composed, kept for a later save.
struct WallpaperPixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgr;

  // A copy of |view|'s pixels. Throws std::bad_alloc as std::vector does.
  static WallpaperPixels CopyOf(const CanvasPixels& view);
  CanvasPixels View() const;
};

// A small picture for a preview: red, green, blue per pixel, top row first, rows of width * 3
// bytes.
struct SnapshotImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// |pixels| shrunk by the smallest whole factor f that fits them in |maxWidth| x |maxHeight|, or
// copied as they are when they fit (f = 1). Each output pixel is the rounded mean of four
// samples of its f x f block, at f / 4 and 3f / 4 along each axis (clamped to the last row and
// column): cheap enough to take while a run draws, smooth enough for a preview. An empty view or
// bound gives an empty image.
SnapshotImage ScaleDownPixels(const CanvasPixels& pixels, std::int32_t maxWidth,
                              std::int32_t maxHeight);

// Writes |pixels| as wallpaper |serial| of a run started at |runStartTime|, exactly as a run
// would have written them: the output folder's left-over temporary files removed first, then
// SaveWallpaper (its naming, its temporary file, the format of settings.formatIndex, the
// wallpaper record in |recordFolder|). The pixels are only read; width and height must be positive
// multiples of 4, as a canvas's are (otherwise nothing is written and the status is
// kInvalidArgument).
SaveResult SaveWallpaperPixels(const WallpaperPixels& pixels, std::int64_t runStartTime,
                               std::uint32_t serial, const WallpaperSettings& settings,
                               const std::string& recordFolder);

}  // namespace tilora
