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
//   "ended"                               RunEnded
//   "pass"                                HandlePendingEvents
// The decode waits are only counted: how many there are depends on the threads' timing.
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
  void RunEnded(const RunOutcome& outcome) override;
  void HandlePendingEvents() override;
  void WaitingForDecode() override { ++decodeWaits; }

  // Forgets everything recorded; |onPass| stays.
  void Clear();

  std::vector<std::string> events;
  std::vector<std::string> slots;          // the "slot ..." entries alone
  std::vector<std::string> searchCounts;   // the "searching ..." entries alone
  std::vector<std::string> saved, failed;  // full paths of the wallpapers written / not written
  std::vector<Status> saveFailures;        // why each of |failed| was not written
  std::vector<RunOutcome> outcomes;        // one per RunEnded
  int passes = 0;                          // HandlePendingEvents calls so far
  int decodeWaits = 0;
  // Runs at each HandlePendingEvents with the number of passes before it, as a window's
  // handlers would: it may change the run's settings record.
  std::function<void(int pass)> onPass;
};

}  // namespace tilora
