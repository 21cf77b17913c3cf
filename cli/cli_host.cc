// The command-line program's observer of the generation run.

#include "cli/cli_host.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "cli/messages.h"
#include "generate/picture_search.h"
#include "imagelib/imagelib.h"

namespace tilora {

// Turns the callbacks of a generation run into text on two streams: saved paths go to out_,
// everything else to err_. On a terminal one progress line is redrawn in place, so whatever is
// written as a full line first erases it through ClearProgressLine; lineShown_ tells whether there
// is one to erase. ShowProgress keeps its text in text_, which lets WallpaperSaved redraw the bar
// with a new count beside the same words. The slot counters filled during the run are compared in
// RunEnded and are not reset, so a host serves one run.
void CliHost::FolderCheckFailed(FolderProblem problem, const std::string& folder) {
  folderProblem_ = problem;
  // The folder named after the window's words for the problem.
  Problem(FolderProblemText(problem, language_) + ": " + folder);
}

void CliHost::RunFailed(RunFailure failure, const RunFailureValues& values) {
  Problem(RunFailureText(failure, values, language_));
}

void CliHost::Searching(std::size_t filesFound) {
  // In kLines each call would add a line of its own, so the search is shown only where it can be
  // redrawn.
  if (style_ == ProgressStyle::kTerminal) ShowProgress(SearchingText(filesFound, language_));
}

void CliHost::PictureListReady(const std::vector<std::string>& paths) {
  if (style_ == ProgressStyle::kNone) return;
  const SearchSummary summary = SummarizeSearch(paths);
  Problem(SearchSummaryText(summary.files, summary.pictures, summary.unreadKinds, language_));
}

void CliHost::PictureSkipped(const std::string&) { ++slotsSkipped_; }

void CliHost::DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                          std::uint64_t slots) {
  // Counted before the style is looked at, because RunEnded needs the number in quiet runs too.
  ++slotsDrawn_;
  if (style_ == ProgressStyle::kLines) {
    // lastWallpaper_ starts at 0, so wallpaper 1 already differs; two wallpapers of 50 slots give
    // two lines, not 100.
    if (wallpaper != lastWallpaper_) {
      ShowProgress(WallpaperBegunText(wallpaper, wallpapers, language_));
    }
  } else {
    ShowProgress(DrawingSlotText(wallpaper, slot, slots, language_));
  }
  lastWallpaper_ = wallpaper;
}

void CliHost::WallpaperSaved(const std::string& path, const Status& status) {
  // Failed saves count too, so the bar still fills up.
  ++finished_;
  ClearProgressLine();
  if (status.ok()) {
    // Cleared so that a stale value is not taken for this write's error; EIO stands in when the
    // failure sets none.
    errno = 0;
    // The flush brings a full device to light here, not at exit. Later paths are still tried after
    // a failure, but only the first failure is reported.
    if ((std::fprintf(out_, "%s\n", path.c_str()) < 0 || std::fflush(out_) != 0) &&
        outputError_ == 0) {
      outputError_ = errno != 0 ? errno : EIO;
      Problem(StandardOutputFailedText(outputError_, language_));
    }
  } else {
    std::fprintf(err_, "tilora-cli: %s\n", SaveFailedText(path, status, language_).c_str());
    std::fflush(err_);
  }
  if (style_ == ProgressStyle::kTerminal && !text_.empty()) DrawProgressLine();
}

void CliHost::RunEnded(const RunOutcome& outcome) {
  ClearProgressLine();
  if (outcome.foldersChecked && !outcome.failed && outcome.wallpapersWritten > 0 &&
      slotsSkipped_ >= slotsDrawn_) {
    Problem(NoPictureLoadedText(language_));
  }
}

namespace {

// The columns the character |point| takes on a terminal: two for the wide East Asian characters,
// one for the others.
int CharacterColumns(std::uint32_t point) {
  const bool wide = (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
                    (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
                    (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
                    (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x20000 && point <= 0x3FFFD);
  return wide ? 2 : 1;
}

// |text| cut to at most |columns| terminal columns, at a character's end.
std::string CutToColumns(const std::string& text, int columns) {
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // A sequence cut off by the end of the text is shortened, so the loop below stays inside it.
    length = std::min(length, text.size() - i);
    // Keeps the lead byte's payload bits: for E6 9E 9A the mask is 0x0F, leaving 6, and the loop
    // builds 0x679A, two columns wide.
    std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    const int width = CharacterColumns(point);
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return text.substr(0, i);
}

}  // namespace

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
  // Keeps filled within kBarWidth; a larger value would make the count of dashes negative. With 1
  // of 2 done, filled is 10.
  const std::uint32_t done = std::min(finished_, count);
  const int filled = static_cast<int>(std::uint64_t{done} * kBarWidth / count);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
  char counts[32];
  std::snprintf(counts, sizeof counts, "%u/%u", done, settings_.count);
  const std::string line = "[" + bar + "] " + counts + "  " + text_;
  int columns = terminalWidth_;
  if (columns <= 0) {
    winsize size{};
    // Asked at each draw, so a resized terminal is followed; 80 serves when err_ has no size to
    // give.
    columns = ::ioctl(::fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  }
  // One column short of the width: a line that reaches the last column wraps on some terminals.
  std::fprintf(err_, "\r\033[K%s", CutToColumns(line, columns - 1).c_str());
  std::fflush(err_);
  lineShown_ = true;
}

}  // namespace tilora
