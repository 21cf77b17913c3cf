// The generation run: from the folder checks to the last wallpaper written, driven by a host.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "imagelib/status.h"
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
  // Lets the host handle at most one pending event, never waiting for one.
  virtual void PassOneMessage() = 0;
  virtual void EnableExecute(bool enabled) = 0;
  // Whether a row of the resolution list is selected.
  virtual bool ResolutionRowSelected() = 0;
  // A folder-check failure, shown in a box titled "エラー".
  virtual void ShowFolderMessage(const std::string& message) = 0;
  virtual void CreateProgressWindow() = 0;
  virtual void DestroyProgressWindow() = 0;
  virtual void SetProgressText(const std::string& text) = 0;
  // The outcome of each save (the window ignores it; the command-line program reports it).
  virtual void WallpaperSaved(const std::string& path, const Status& status) = 0;
  // A failure that ends the run early (the canvas cannot be allocated, ...).
  virtual void RunFailed(const std::string& message) = 0;
};

struct RunOutcome {
  bool foldersChecked = false;    // false: a folder check failed (or no resolution row selected)
  int wallpapersWritten = 0;
  int wallpapersFailed = 0;
  bool failed = false;            // the run ended early (RunFailed was called)
};

// OnExecute's work: runs one generation run over |settings|, which the host owns and may change
// at each PassOneMessage. |startTime| is the run's start time (runStartTime), |currentDirectory|
// the folder searched for back.* pictures.
RunOutcome RunGeneration(RunHost& host, WallpaperSettings& settings, std::time_t startTime,
                         const std::string& backgroundFolder);

}  // namespace tilora
