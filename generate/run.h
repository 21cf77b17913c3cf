// The generation run: from the folder checks to the last wallpaper written, driven by a host.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "settings/settings.h"

namespace tilora {

// What the run needs of its host (the window, the command-line program, or a test). Every call
// comes from the run's thread.
class RunHost {
 public:
  virtual ~RunHost() = default;

  // The window's exchange: controls into *settings, and settings into the controls.
  virtual void ReadSettings(WallpaperSettings* settings) = 0;
  virtual void WriteSettings(const WallpaperSettings& settings) = 0;
  // Lets the host handle at most one pending event, never waiting for one. The host's handlers
  // may change the run's settings record here; the run reads each field afresh where it uses it.
  virtual void PassOneMessage() = 0;
  // Called again and again while the run waits for a picture being decoded on another thread:
  // the window handles its pending events here so that it stays responsive. Does nothing unless
  // overridden.
  virtual void WaitingForDecode() {}
  virtual void EnableExecute(bool enabled) = 0;
  // Whether a row of the resolution list is selected.
  virtual bool ResolutionRowSelected() = 0;
  // A folder-check failure, shown in a box titled "エラー".
  virtual void ShowFolderMessage(const std::string& message) = 0;
  // Creates and shows the progress window; destroys it at the end of the run.
  virtual void CreateProgressWindow() = 0;
  virtual void DestroyProgressWindow() = 0;
  virtual void SetProgressText(const std::string& text) = 0;
  // The outcome of each save: the file's path (empty when no format matched) and why it was not
  // written. The window ignores it; the command-line program reports it.
  virtual void WallpaperSaved(const std::string& path, const Status& status) = 0;
  // A failure that ends the run before its first wallpaper: a wallpaper size of 0 or too large
  // (only from a hand-edited configuration file), or a canvas whose memory cannot be had.
  virtual void RunFailed(const std::string& message) = 0;
  // The calendar time in seconds since 1970-01-01 00:00 UTC, taken once as the run's start time
  // (it names every file of the run). Tests override it to fix the names.
  virtual std::int64_t CurrentTime();
};

struct RunOutcome {
  bool foldersChecked = false;  // false: a folder check failed (or no resolution row selected)
  bool failed = false;          // the run ended early (RunFailed was called)
  std::uint32_t wallpapersWritten = 0;
  std::uint32_t wallpapersFailed = 0;
  std::int64_t startTime = 0;  // the run's start time, as CurrentTime gave it
};

// How a run does its work; either way it writes the same files. Both are on by default; tests turn
// them off to compare.
struct RunTuning {
  bool skipHiddenPictures = true;  // pictures wholly covered by later ones are not decoded
  bool decodeAhead = true;         // pictures are decoded on worker threads ahead of the drawing
};

// The Execute command's whole work: reads the settings through the host into |settings| (the
// host's record, which its handlers may change at each PassOneMessage), checks the folders,
// rounds width and height up to multiples of 4 (written back), and makes `count` wallpapers into
// the output folder. |backgroundFolder| is searched for back.* pictures before each wallpaper; an
// empty text means the current directory, read afresh each time. Shows no message of its own
// beyond the host calls above; every failure is reported through them and the outcome.
RunOutcome RunGeneration(RunHost& host, WallpaperSettings& settings,
                         const std::string& backgroundFolder, const RunTuning& tuning = RunTuning());

}  // namespace tilora
