// Test support: a run observer that writes down every call of a run, in order, as a short text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generate/run.h"

namespace tilora {

// The short name of |problem|: "source missing", "source not a folder", "output missing" or
// "output not a folder".
const char* FolderProblemName(FolderProblem problem);

// Records each call as one entry of |events|:
//   "folder <problem name> <folder>"      FolderCheckFailed
//   "rounded <width>x<height>"            SizeRounded
//   "started"                             RunStarted
//   "failed size <width>x<height>"        RunFailed, kUnusableSize
//   "failed memory <bytes>"               RunFailed, kNoMemory
//   "searching <files>"                   Searching
//   "found <count>"                       PicturesFound
//   "slot <k>/<m> of <i>/<n>"             DrawingSlot (slot k of m of wallpaper i of n)
//   "skipped <file name>"                 PictureSkipped
//   "saved <file name> ok|failed"         WallpaperSaved
//   "cancelled <written>"                 RunCancelled
//   "ended"                               RunEnded
class RecordingObserver : public RunObserver {
 public:
  void FolderCheckFailed(FolderProblem problem, const std::string& folder) override;
  void SizeRounded(std::uint32_t width, std::uint32_t height) override;
  void RunStarted() override;
  void RunFailed(RunFailure failure, const RunFailureValues& values) override;
  void Searching(std::size_t filesFound) override;
  void PicturesFound(std::size_t count) override;
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slots) override;
  void PictureSkipped(const std::string& path) override;
  void WallpaperSaved(const std::string& path, const Status& status) override;
  void RunCancelled(std::uint32_t wallpapersWritten) override;
  void RunEnded(const RunOutcome& outcome) override;

  // Forgets everything recorded; |onSlot| stays.
  void Clear();

  std::vector<std::string> events;
  std::vector<std::string> slots;          // the "slot ..." entries alone
  std::vector<std::string> searchCounts;   // the "searching ..." entries alone
  std::vector<std::string> saved, failed;  // full paths of the wallpapers written / not written
  std::vector<Status> saveFailures;        // why each of |failed| was not written
  std::vector<RunOutcome> outcomes;        // one per RunEnded
  int slotsBegun = 0;                      // DrawingSlot calls so far
  // Runs at each DrawingSlot, after it is recorded, with the number of slots begun before it
  // (on the run's thread): a test hands the run changes or cancels it here, as a window would.
  std::function<void(int slot)> onSlot;
};

}  // namespace tilora
