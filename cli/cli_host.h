// The command-line program's observer of the generation run: paths on stdout, progress on stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "generate/run.h"
#include "settings/settings.h"

namespace tilora {

enum class ProgressStyle {
  kNone,      // --quiet: no progress at all
  kLines,     // a line as each wallpaper is begun (stderr is no terminal)
  kTerminal,  // one line redrawn in place, with a bar of the wallpapers made, cut to the width
};

// Writes the path of each wallpaper written to |out| (flushed at once) and every problem to
// |err|, in the words of cli/messages.h; progress, and after the search how many files were
// found and how many are pictures, go to |err| in |style|. A run in which no picture loaded is
// warned about whatever the style. |settings| is the run's record (for the count the bar is
// measured against); the streams and the record stay the caller's. Every text is in |language|.
class CliHost : public RunObserver {
 public:
  CliHost(std::FILE* out, std::FILE* err, ProgressStyle style, const WallpaperSettings& settings,
          Language language = CliLanguage())
      : out_(out), err_(err), style_(style), settings_(settings), language_(language) {}

  void FolderCheckFailed(FolderProblem problem, const std::string& folder) override;
  void RunFailed(RunFailure failure, const RunFailureValues& values) override;
  void Searching(std::size_t filesFound) override;
  void PictureListReady(const std::vector<std::string>& paths) override;
  void PictureSkipped(const std::string& path) override;
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slots) override;
  void WallpaperSaved(const std::string& path, const Status& status) override;
  void RunEnded(const RunOutcome& outcome) override;

  // The errno of the first failed write of a path to |out|, 0 while none failed.
  int outputError() const { return outputError_; }
  // The folder check's problem, once FolderCheckFailed was told.
  std::optional<FolderProblem> folderProblem() const { return folderProblem_; }

  // The width of the terminal the progress line is drawn on (columns); 0 asks the terminal.
  void SetTerminalWidthForTesting(int columns) { terminalWidth_ = columns; }

 private:
  // Writes "tilora-cli: |message|" as a line of its own on |err|.
  void Problem(const std::string& message);
  void ShowProgress(const std::string& text);
  void ClearProgressLine();
  void DrawProgressLine();

  std::FILE* out_;
  std::FILE* err_;
  ProgressStyle style_;
  const WallpaperSettings& settings_;
  Language language_;
  int terminalWidth_ = 0;
  int outputError_ = 0;
  std::optional<FolderProblem> folderProblem_;
  std::uint64_t slotsDrawn_ = 0;    // slots begun over the run
  std::uint64_t slotsSkipped_ = 0;  // slots whose picture did not load
  std::uint64_t lastWallpaper_ = 0;
  std::string text_;            // the latest progress text
  std::uint32_t finished_ = 0;  // wallpapers saved or failed so far
  bool lineShown_ = false;      // a progress line stands on the terminal
};

}  // namespace tilora
