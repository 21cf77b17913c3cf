// The command-line program's host of the generation run: paths on stdout, progress on stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "generate/run.h"
#include "settings/settings.h"

namespace tilora {

enum class ProgressStyle {
  kNone,      // --quiet: no progress at all
  kLines,     // each progress text on a line of its own (stderr is no terminal)
  kTerminal,  // one line redrawn in place, with a bar of the wallpapers made
};

// Writes the path of each wallpaper written to |out| (flushed at once) and every problem to
// |err|; progress goes to |err| in |style|. |settings| is the run's record (for the count the
// bar is measured against); the streams and the record stay the caller's.
class CliHost : public RunHost {
 public:
  CliHost(std::FILE* out, std::FILE* err, ProgressStyle style, const WallpaperSettings& settings)
      : out_(out), err_(err), style_(style), settings_(settings) {}

  void ReadSettings(WallpaperSettings*) override {}
  void WriteSettings(const WallpaperSettings&) override {}
  void PassOneMessage() override {}
  void EnableExecute(bool) override {}
  bool ResolutionRowSelected() override { return true; }
  void ShowFolderMessage(const std::string& message) override;
  void CreateProgressWindow() override {}
  void DestroyProgressWindow() override;
  void SetProgressText(const std::string& text) override;
  void WallpaperSaved(const std::string& path, const Status& status) override;
  void RunFailed(const std::string& message) override;

 private:
  void ClearProgressLine();
  void DrawProgressLine();

  std::FILE* out_;
  std::FILE* err_;
  ProgressStyle style_;
  const WallpaperSettings& settings_;
  std::string text_;            // the latest progress text
  std::uint32_t finished_ = 0;  // wallpapers saved or failed so far
  bool lineShown_ = false;      // a progress line stands on the terminal
};

}  // namespace tilora
