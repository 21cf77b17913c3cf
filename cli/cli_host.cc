// The command-line program's observer of the generation run.

#include "cli/cli_host.h"

#include <algorithm>

#include "cli/messages.h"

namespace tilora {

void CliHost::FolderCheckFailed(FolderProblem problem, const std::string&) {
  Problem(FolderProblemText(problem, language_));
}

void CliHost::RunFailed(RunFailure failure, const RunFailureValues& values) {
  Problem(RunFailureText(failure, values, language_));
}

void CliHost::Searching(std::size_t filesFound) {
  ShowProgress(SearchingText(filesFound, language_));
}

void CliHost::DrawingSlot(std::uint64_t wallpaper, std::uint64_t, std::uint64_t slot,
                          std::uint64_t slots) {
  ShowProgress(DrawingSlotText(wallpaper, slot, slots, language_));
}

void CliHost::WallpaperSaved(const std::string& path, const Status& status) {
  ++finished_;
  ClearProgressLine();
  if (status.ok()) {
    std::fprintf(out_, "%s\n", path.c_str());
    std::fflush(out_);
  } else {
    std::fprintf(err_, "tilora-cli: %s\n", SaveFailedText(path, status, language_).c_str());
    std::fflush(err_);
  }
  if (style_ == ProgressStyle::kTerminal && !text_.empty()) DrawProgressLine();
}

void CliHost::RunEnded(const RunOutcome&) { ClearProgressLine(); }

void CliHost::Problem(const std::string& message) {
  ClearProgressLine();
  std::fprintf(err_, "tilora-cli: %s\n", message.c_str());
  std::fflush(err_);
}

void CliHost::ShowProgress(const std::string& text) {
  text_ = text;
  if (style_ == ProgressStyle::kLines) {
    std::fprintf(err_, "%s\n", text.c_str());
    std::fflush(err_);
  } else if (style_ == ProgressStyle::kTerminal) {
    DrawProgressLine();
  }
}

void CliHost::ClearProgressLine() {
  if (!lineShown_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  lineShown_ = false;
}

void CliHost::DrawProgressLine() {
  constexpr int kBarWidth = 20;
  const std::uint32_t count = std::max<std::uint32_t>(settings_.count, 1);
  const std::uint32_t done = std::min(finished_, count);
  const int filled = static_cast<int>(std::uint64_t{done} * kBarWidth / count);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
  std::fprintf(err_, "\r\033[K[%s] %u/%u  %s", bar.c_str(), done, settings_.count, text_.c_str());
  std::fflush(err_);
  lineShown_ = true;
}

}  // namespace tilora
