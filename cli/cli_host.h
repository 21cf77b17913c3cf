// The command-line program's observer of the generation run: paths on stdout, progress on stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/messages.h"
#include "generate/run.h"
#include "settings/settings.h"

namespace tilora {

enum class ProgressStyle {
  kNone,      // --quiet: no progress at all
  kLines,     // each progress text on a line of its own (stderr is no terminal)
  kTerminal,  // one line redrawn in place, with a bar of the wallpapers made
};

// Writes the path of each wallpaper written to |out| (flushed at once) and every problem to
// |err|, in the words of cli/messages.h; progress goes to |err| in |style|. |settings| is the
// run's record (for the count the bar is measured against); the streams and the record stay the
// caller's. Every text is in |language|.
class CliHost : public RunObserver {
 public:
  CliHost(std::FILE* out, std::FILE* err, ProgressStyle style, const WallpaperSettings& settings,
          Language language = CliLanguage())
      : out_(out), err_(err), style_(style), settings_(settings), language_(language) {}

  void FolderCheckFailed(FolderProblem problem, const std::string& folder) override;
  void RunFailed(RunFailure failure, const RunFailureValues& values) override;
  void Searching(std::size_t filesFound) override;
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slots) override;
  void WallpaperSaved(const std::string& path, const Status& status) override;
  void RunEnded(const RunOutcome& outcome) override;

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
  std::string text_;            // the latest progress text
  std::uint32_t finished_ = 0;  // wallpapers saved or failed so far
  bool lineShown_ = false;      // a progress line stands on the terminal
};

}  // namespace tilora
