// Test support: the recording run observer.

#include "testsupport/recording_observer.h"

#include <filesystem>

namespace tilora {
namespace {

// Turns each callback of a run into one short text appended to events, so the order of the whole
// run can be compared as plain strings. Some callbacks also feed narrower lists, which hold the
// same slot and search texts, or the full paths, statuses and outcomes that the texts shorten or
// drop. Everything accumulates over successive runs until Clear.
std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

const char* FolderProblemName(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return "source missing";
    case FolderProblem::kSourceNotAFolder:
      return "source not a folder";
    case FolderProblem::kOutputMissing:
      return "output missing";
    case FolderProblem::kOutputNotAFolder:
      return "output not a folder";
  }
  // Reached only by a value that matches no case; callers append the result to a std::string, so
  // it must not be null.
  return "?";
}

void RecordingObserver::FolderCheckFailed(FolderProblem problem, const std::string& folder) {
  events.push_back(std::string("folder ") + FolderProblemName(problem) + " " + folder);
}

void RecordingObserver::SizeRounded(std::uint32_t width, std::uint32_t height) {
  events.push_back("rounded " + std::to_string(width) + "x" + std::to_string(height));
}

void RecordingObserver::RunStarted() { events.push_back("started"); }

void RecordingObserver::RunFailed(RunFailure failure, const RunFailureValues& values) {
  if (failure == RunFailure::kUnusableSize) {
    events.push_back("failed size " + std::to_string(values.width) + "x" +
                     std::to_string(values.height));
  } else if (failure == RunFailure::kNothingDrawn) {
    events.push_back("failed nothing drawn: " + std::to_string(values.files) + " files, " +
                     std::to_string(values.unreadable) + " unreadable, " +
                     std::to_string(values.damaged) + " damaged");
  } else {
    // Every failure other than the two above is written as a memory failure, so a new RunFailure
    // value needs its own branch.
    events.push_back("failed memory " + std::to_string(values.bytes));
  }
}

void RecordingObserver::Searching(std::size_t filesFound) {
  events.push_back("searching " + std::to_string(filesFound));
  // Copies the text just pushed, so nothing may be added to events between these two lines.
  searchCounts.push_back(events.back());
}

void RecordingObserver::PicturesFound(std::size_t count) {
  events.push_back("found " + std::to_string(count));
}

void RecordingObserver::DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers,
                                    std::uint64_t slot, std::uint64_t slotCount) {
  events.push_back("slot " + std::to_string(slot) + "/" + std::to_string(slotCount) + " of " +
                   std::to_string(wallpaper) + "/" + std::to_string(wallpapers));
  slots.push_back(events.back());
  // An empty std::function throws when called, hence the test. The count goes up only afterwards,
  // so the first slot passes 0 and the third passes 2.
  if (onSlot) onSlot(slotsBegun);
  ++slotsBegun;
}

void RecordingObserver::PictureSkipped(const std::string& path) {
  events.push_back("skipped " + FileName(path));
}

void RecordingObserver::WallpaperSaved(const std::string& path, const Status& status) {
  events.push_back("saved " + FileName(path) + (status.ok() ? " ok" : " failed"));
  if (status.ok()) {
    saved.push_back(path);
  } else {
    failed.push_back(path);
    // Pushed together with the path, so failed[i] and saveFailures[i] describe the same wallpaper.
    saveFailures.push_back(status);
  }
}

void RecordingObserver::RunEnded(const RunOutcome& outcome) {
  events.push_back("ended");
  outcomes.push_back(outcome);
}

void RecordingObserver::RunCancelled(std::uint32_t wallpapersWritten) {
  events.push_back("cancelled " + std::to_string(wallpapersWritten));
}

void RecordingObserver::Clear() {
  events.clear();
  slots.clear();
  searchCounts.clear();
  saved.clear();
  failed.clear();
  saveFailures.clear();
  outcomes.clear();
  // The next run's first slot passes 0 to onSlot again.
  slotsBegun = 0;
}

}  // namespace tilora
