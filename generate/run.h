// The generation run: from the folder checks to the last wallpaper written, reported to an
// observer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "generate/folder_check.h"
#include "settings/settings.h"

namespace tilora {

// Why a run ended before its first wallpaper.
enum class RunFailure : std::uint8_t {
  kUnusableSize,  // a width or height of 0, or more pixels than a finished image may hold
  kNoMemory,      // the canvas's memory could not be had
};

// What a failure before the first wallpaper concerns: the wallpaper size as the settings record
// holds it then (after the rounding), and for kNoMemory the bytes the canvas wanted.
struct RunFailureValues {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bytes = 0;
};

struct RunOutcome {
  bool foldersChecked = false;  // false: a folder check failed
  bool failed = false;          // the run ended before its first wallpaper (RunFailed)
  std::uint32_t wallpapersWritten = 0;
  std::uint32_t wallpapersFailed = 0;
  std::int64_t startTime = 0;  // the run's start time, which names every file of the run
};

// What a run tells the program that started it: each method is called on the run's thread, in
// the order the run reaches it, and does nothing unless overridden. Reasons come as codes and
// values; each front end words them itself. A program overrides only what it shows.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // A folder check failed: which problem, and the folder's text as checked (one trailing "/"
  // already removed). No wallpaper is made.
  virtual void FolderCheckFailed(FolderProblem /*problem*/, const std::string& /*folder*/) {}
  // Width and height were rounded up to multiples of 4 in the settings record (each only when
  // its rounded value fits); called once per run, before the size is checked.
  virtual void SizeRounded(std::uint32_t /*width*/, std::uint32_t /*height*/) {}
  // The size can be made: the run allocates its canvas and begins searching next.
  virtual void RunStarted() {}
  // The run ended before its first wallpaper; no file was written.
  virtual void RunFailed(RunFailure /*failure*/, const RunFailureValues& /*values*/) {}
  // A folder is being entered by a search (the pictures' or the back.* backgrounds'):
  // |filesFound| files of that search so far.
  virtual void Searching(std::size_t /*filesFound*/) {}
  // The pictures' search is done: |count| files, each a candidate for the slots.
  virtual void PicturesFound(std::size_t /*count*/) {}
  // Right after PicturesFound: the paths found, in the run's order (the run's own list, valid
  // for the call only), for a program that tells more about them.
  virtual void PictureListReady(const std::vector<std::string>& /*paths*/) {}
  // Slot |slot| of |slots| of wallpaper |wallpaper| of |wallpapers| is about to be drawn (all
  // counted from 1; |wallpapers| is the count the settings hold at that moment).
  virtual void DrawingSlot(std::uint64_t /*wallpaper*/, std::uint64_t /*wallpapers*/,
                           std::uint64_t /*slot*/, std::uint64_t /*slots*/) {}
  // A slot's file is no picture or does not load: the slot stays empty. Told once for each
  // wallpaper whose slots take that file.
  virtual void PictureSkipped(const std::string& /*path*/) {}
  // The outcome of each save: the file's path (empty when no format matched) and why it was
  // not written.
  virtual void WallpaperSaved(const std::string& /*path*/, const Status& /*status*/) {}
  // The run is over, whichever way it ended: the last call of MakeWallpapers and RunGeneration
  // (CheckRunFolders alone ends nothing).
  virtual void RunEnded(const RunOutcome& /*outcome*/) {}

  // The points where the program may handle its pending events, never waiting for one: a
  // window stays responsive here. Its handlers may change the run's settings record here (and
  // in WaitingForDecode) but nowhere else; the run reads each field afresh where it uses it.
  virtual void HandlePendingEvents() {}
  // Called again and again while the run waits for a picture being decoded on another thread,
  // so that a window can handle its events meanwhile.
  virtual void WaitingForDecode() {}
};

// How a run does its work; either way it writes the same files. Both are on by default; tests turn
// them off to compare.
struct RunTuning {
  bool skipHiddenPictures = true;  // pictures wholly covered by later ones are not decoded
  bool decodeAhead = true;         // pictures are decoded on worker threads ahead of the drawing
};

// Where a run finds its backgrounds and when it started.
struct RunSetup {
  // Searched for back.* pictures before each wallpaper; empty means the current directory, read
  // afresh each time.
  std::string backgroundFolder;
  // Seconds since 1970-01-01 00:00 UTC; names every file of the run. None: the clock's time when
  // the wallpapers are begun (tests fix it).
  std::optional<std::int64_t> startTime;
  RunTuning tuning;
};

// The first step of a run: tidies the two folders of |settings| and checks them
// (CheckFolders). Returns true when both may be used; otherwise reports FolderCheckFailed and
// returns false.
bool CheckRunFolders(RunObserver& observer, WallpaperSettings* settings);

// The run after its folder checks: rounds width and height up to multiples of 4 (SizeRounded),
// then makes settings.count wallpapers into the output folder. |settings| is the caller's
// record: the run reads it field by field where it uses it, so changes made at
// HandlePendingEvents apply from their next reading (the count, picture limit and order before
// each wallpaper, the rest for each picture). Every failure is reported to |observer| and in the
// outcome; RunEnded comes last.
RunOutcome MakeWallpapers(RunObserver& observer, WallpaperSettings& settings,
                          const RunSetup& setup);

// Both steps: CheckRunFolders, then MakeWallpapers when the folders pass (otherwise RunEnded
// with foldersChecked false).
RunOutcome RunGeneration(RunObserver& observer, WallpaperSettings& settings, const RunSetup& setup);

}  // namespace tilora
