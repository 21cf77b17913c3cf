// Throttled snapshots of the canvas between two pictures.

#include "generate/canvas_snapshots.h"

namespace tilora {

CanvasSnapshots::CanvasSnapshots(RunObserver& observer, const Canvas& canvas, const RunSetup& setup)
    : observer_(observer),
      canvas_(canvas),
      interval_(setup.snapshotInterval),
      width_(setup.snapshotWidth),
      height_(setup.snapshotHeight),
      last_(std::chrono::steady_clock::now()) {}

void CanvasSnapshots::DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers,
                                  std::uint64_t slot, std::uint64_t slots) {
  // Before slot 1 the canvas holds only the backgrounds.
  if (slot > 1 && interval_.count() > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= interval_) {
      const CanvasPixels pixels{canvas_.colourPlane.get(), canvas_.width, canvas_.height,
                                canvas_.rowStride};
      observer_.CanvasSnapshot(ScaleDownPixels(pixels, width_, height_));
      // The interval counts from the snapshot's end, so a slow copy cannot take the whole run.
      last_ = std::chrono::steady_clock::now();
    }
  }
  observer_.DrawingSlot(wallpaper, wallpapers, slot, slots);
}

void CanvasSnapshots::PictureSkipped(const std::string& path) { observer_.PictureSkipped(path); }

}  // namespace tilora
