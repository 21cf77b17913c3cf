// Copies, previews and saves of a wallpaper's pixels.

#include "generate/wallpaper_pixels.h"

#include <algorithm>
#include <string>

#include "base/file_util.h"
#include "compose/canvas.h"
#include "imagelib/imagelib.h"

namespace tilora {

// Rows are copied one at a time because the view's stride may differ from width * 3, and the copy
// stores them without gaps. A null or empty view gives a default object with zero size.
WallpaperPixels WallpaperPixels::CopyOf(const CanvasPixels& view) {
  WallpaperPixels copy;
  if (view.bgr == nullptr || view.width <= 0 || view.height <= 0) return copy;
  copy.width = view.width;
  copy.height = view.height;
  const std::size_t row = static_cast<std::size_t>(view.width) * 3;
  copy.bgr.resize(row * static_cast<std::size_t>(view.height));
  for (std::int32_t y = 0; y < view.height; ++y) {
    std::copy_n(view.bgr + static_cast<std::size_t>(y) * view.rowStride, row,
                copy.bgr.data() + static_cast<std::size_t>(y) * row);
  }
  return copy;
}

// Borrows this object's buffer, so the view ends when bgr is reallocated or the object goes away.
CanvasPixels WallpaperPixels::View() const {
  return CanvasPixels{bgr.data(), width, height, width * 3};
}

SnapshotImage ScaleDownPixels(const CanvasPixels& pixels, std::int32_t maxWidth,
                              std::int32_t maxHeight) {
  SnapshotImage image;
  if (pixels.bgr == nullptr || pixels.width <= 0 || pixels.height <= 0 || maxWidth <= 0 ||
      maxHeight <= 0) {
    return image;
  }
  // Each side's ratio is rounded up and the larger one wins. For 1920 x 1080 into 400 x 300 the
  // sides need 5 and 4, so the factor is 5 and the result 384 x 216.
  const std::int32_t factor = std::max({std::int32_t{1}, (pixels.width + maxWidth - 1) / maxWidth,
                                        (pixels.height + maxHeight - 1) / maxHeight});
  // Rounding up keeps a partial last block: width 10 at factor 4 gives 3 columns, the last
  // standing for 2 source columns.
  image.width = (pixels.width + factor - 1) / factor;
  image.height = (pixels.height + factor - 1) / factor;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  // The two samples of a block along one axis, clamped to the last row or column.
  const std::int32_t near = factor / 4;
  // At factor 1 both offsets are 0, so the four samples are one pixel and the mean returns it
  // unchanged; at factor 5 they are 1 and 3.
  const std::int32_t far = 3 * factor / 4;
  std::uint8_t* out = image.rgb.data();
  for (std::int32_t outY = 0; outY < image.height; ++outY) {
    const std::int32_t top = outY * factor;  // counted from the top
    const std::uint8_t* rows[2];
    for (int i = 0; i < 2; ++i) {
      const std::int32_t row = std::min(top + (i == 0 ? near : far), pixels.height - 1);
      // Source rows are stored bottom first, so a row counted from the top is mirrored here; that
      // turns the output top first.
      rows[i] = pixels.bgr + static_cast<std::size_t>(pixels.height - 1 - row) * pixels.rowStride;
    }
    for (std::int32_t outX = 0; outX < image.width; ++outX, out += 3) {
      const std::int32_t left = outX * factor;
      const std::int32_t columns[2] = {std::min(left + near, pixels.width - 1) * 3,
                                       std::min(left + far, pixels.width - 1) * 3};
      for (int channel = 0; channel < 3; ++channel) {
        const int source = 2 - channel;  // red first from blue first
        const unsigned sum = rows[0][columns[0] + source] + rows[0][columns[1] + source] +
                             rows[1][columns[0] + source] + rows[1][columns[1] + source];
        out[channel] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
  }
  return image;
}

SaveResult SaveWallpaperPixels(const WallpaperPixels& pixels, std::int64_t runStartTime,
                               std::uint32_t serial, const WallpaperSettings& settings,
                               const std::string& recordFolder) {
  // The buffer must hold exactly width * height * 3 bytes, since the image made below takes its
  // size from the header alone. A width that is a multiple of 4 also makes width * 3 one, so rows
  // need no padding to the 4-byte boundary of bitmap rows.
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.width % 4 != 0 || pixels.height % 4 != 0 ||
      pixels.bgr.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 3) {
    SaveResult refused;
    refused.status = Status::Error(ErrorKind::kInvalidArgument, std::to_string(pixels.width) + "x" +
                                                                    std::to_string(pixels.height));
    return refused;
  }
  // The header of a canvas of that size: the pixels are a canvas's colour plane, copied.
  Canvas shape;
  shape.width = pixels.width;
  shape.height = pixels.height;
  RemoveStaleTemporaryFiles(settings.outputFolder);
  // The handle refers to the caller's buffer, so it is freed before returning and must not outlive
  // pixels.
  const ImageHandle image = ImgCreateBorrowed(CanvasHeader(shape), pixels.bgr.data());
  SaveResult saved = SaveWallpaper(image, runStartTime, serial, settings, recordFolder);
  if (image != 0) ImgFree(image);
  return saved;
}

}  // namespace tilora
