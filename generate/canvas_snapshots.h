// Live snapshots of the canvas while a wallpaper is drawn, throttled, for a program's preview.
#pragma once

#include <chrono>
#include <cstdint>

#include "compose/canvas.h"
#include "generate/run.h"

namespace tilora {

// Passes a run's slot reports on to |observer| and, between two pictures, hands it a scaled-down
// copy of |canvas| (CanvasSnapshot) when |interval| has passed since the last one (or since the
// snapshots began). Lives on the run's thread, like the drawing: the canvas is read only between
// two pictures, never while one is drawn. |observer| and |canvas| must outlive it.
class CanvasSnapshots : public RunObserver {
 public:
  CanvasSnapshots(RunObserver& observer, const Canvas& canvas, const RunSetup& setup);

  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slots) override;
  void PictureSkipped(const std::string& path) override;

 private:
  RunObserver& observer_;
  const Canvas& canvas_;
  std::chrono::milliseconds interval_;
  std::int32_t width_;
  std::int32_t height_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace tilora
