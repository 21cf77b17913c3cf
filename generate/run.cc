// The generation run, step by step as the Execute command makes its wallpapers.

#include "generate/run.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "compose/canvas.h"
#include "compose/compose.h"
#include "generate/canvas_snapshots.h"
#include "generate/folder_check.h"
#include "generate/output_file.h"
#include "generate/picture_search.h"
#include "generate/placement.h"
#include "generate/wallpaper_slots.h"
#include "imagelib/imagelib.h"
#include "imagelib/limits.h"

namespace tilora {
namespace {

// The size rounded up to the next multiple of 4 (0 stays 0), in 64 bits so nothing wraps.
std::uint64_t RoundUpTo4(std::uint32_t size) { return (std::uint64_t{size} + 3) / 4 * 4; }

// The process's current directory, or the empty text when it cannot be read.
std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  return buffer.data();
}

// The run's start time: the one set up, or the clock's now.
std::int64_t StartTime(const RunSetup& setup) {
  return setup.startTime ? *setup.startTime : static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

bool CheckRunFolders(RunObserver& observer, WallpaperSettings* settings) {
  const std::optional<FolderProblem> problem = CheckFolders(settings);
  if (!problem) return true;
  const bool source =
      *problem == FolderProblem::kSourceMissing || *problem == FolderProblem::kSourceNotAFolder;
  observer.FolderCheckFailed(*problem, source ? settings->sourceFolder : settings->outputFolder);
  return false;
}

WallpaperRun::WallpaperRun(RunObserver& observer, WallpaperSettings settings, RunSetup setup)
    : observer_(observer), settings_(std::move(settings)), setup_(std::move(setup)) {
  setup_.bounds.stop = &cancel_;
}

void WallpaperRun::Cancel() { cancel_.store(true, std::memory_order_relaxed); }

void WallpaperRun::ChangeSettings(const WallpaperSettings& settings) {
  const std::lock_guard<std::mutex> lock(changeMutex_);
  changed_ = settings;
}

void WallpaperRun::TakeChangedSettings() {
  std::optional<WallpaperSettings> changed;
  {
    const std::lock_guard<std::mutex> lock(changeMutex_);
    changed.swap(changed_);
  }
  if (!changed) return;
  // The size, the source folder and its sub-folders stay as the run began: the canvas and the
  // picture list are made of them.
  changed->width = settings_.width;
  changed->height = settings_.height;
  changed->sourceFolder = settings_.sourceFolder;
  changed->includeSubfolders = settings_.includeSubfolders;
  settings_ = std::move(*changed);
}

RunOutcome WallpaperRun::Execute() {
  if (!CheckRunFolders(observer_, &settings_)) {
    RunOutcome outcome;
    outcome.startTime = StartTime(setup_);
    outcome.generators = setup_.generators;
    observer_.RunEnded(outcome);
    return outcome;
  }
  return MakeWallpapers();
}

RunOutcome WallpaperRun::MakeWallpapers() {
  // Every decode and resize of this thread, and of the decode pool's tasks, is bounded by the
  // run's own limits and ends early once the run is cancelled.
  const ScopedDecodeBounds bounds(setup_.bounds);
  WallpaperSettings& settings = settings_;
  RandomGenerators& generators = setup_.generators;
  RunOutcome outcome;
  outcome.foldersChecked = true;
  const std::int64_t runStartTime = StartTime(setup_);
  outcome.startTime = runStartTime;

  // The canvas size: width and height rounded up to multiples of 4 and written back.
  const std::uint64_t canvasWidth = RoundUpTo4(settings.width);
  const std::uint64_t canvasHeight = RoundUpTo4(settings.height);
  if (canvasWidth <= UINT32_MAX) settings.width = static_cast<std::uint32_t>(canvasWidth);
  if (canvasHeight <= UINT32_MAX) settings.height = static_cast<std::uint32_t>(canvasHeight);
  observer_.SizeRounded(settings.width, settings.height);
  auto endEarly = [&](RunFailure failure, std::uint64_t bytes) {
    observer_.RunFailed(failure, RunFailureValues{settings.width, settings.height, bytes});
    outcome.failed = true;
    outcome.generators = generators;
    observer_.RunEnded(outcome);
    return outcome;
  };
  // A size of 0 or one past what a finished image may hold comes only from a hand-edited file:
  // no wallpaper of it could be made or saved.
  if (canvasWidth == 0 || canvasHeight == 0 || canvasWidth * canvasHeight > kMaxPixels) {
    return endEarly(RunFailure::kUnusableSize, 0);
  }

  observer_.RunStarted();
  Canvas canvas;
  if (Status status = AllocateCanvas(&canvas, static_cast<std::int32_t>(canvasWidth),
                                     static_cast<std::int32_t>(canvasHeight));
      !status.ok()) {
    return endEarly(RunFailure::kNoMemory, canvasWidth * canvasHeight * 5);
  }
  const BitmapInfoHeader canvasHeader = CanvasHeader(canvas);

  const SearchProgressFn progress = [this](std::size_t found) { observer_.Searching(found); };
  // One search per run, of the source folder and sub-folders the run began with.
  std::vector<std::string> picturePaths;
  SearchFolder("*.*", settings.sourceFolder, settings.includeSubfolders, &picturePaths, progress);
  const std::size_t n = picturePaths.size();
  observer_.PicturesFound(n);
  observer_.PictureListReady(picturePaths);
  std::vector<std::int32_t> pictureOrder(n);
  std::iota(pictureOrder.begin(), pictureOrder.end(), 0);

  std::unique_ptr<DecodePool> pool;
  if (setup_.tuning.decodeAhead) pool = std::make_unique<DecodePool>(DecodePool::DefaultThreads());
  // The slots report through the snapshots when the program asked for them.
  CanvasSnapshots snapshots(observer_, canvas, setup_);
  RunObserver& slotObserver = setup_.snapshotInterval.count() > 0 ? snapshots : observer_;
  const SlotDrawing drawing{slotObserver, setup_.tuning, pool.get(), setup_.bounds, cancel_};
  std::uint32_t composedOnly = 0;  // wallpapers composed and not to be written
  std::vector<std::string> backgroundList;
  std::string cleanedFolder;  // the output folder whose left-over temporary files are gone
  // Each wallpaper is drawn wholly with the settings it began with: changes handed to the run
  // are taken before each one.
  for (std::uint32_t serial = 0;; ++serial) {
    TakeChangedSettings();
    if (serial >= settings.count || CancelRequested()) break;
    backgroundList.clear();
    const std::string folder =
        setup_.backgroundFolder.empty() ? CurrentDirectory() : setup_.backgroundFolder;
    if (!folder.empty()) SearchFolder("back.*", folder, false, &backgroundList, progress);
    DrawBackgrounds(canvas, settings, backgroundList);

    if (settings.randomOrder) ShufflePictureOrder(&pictureOrder, &generators.shuffle);
    const auto slots =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, settings.pictureLimit));
    DrawWallpaperSlots(drawing, canvas, settings, picturePaths, pictureOrder, serial, slots,
                       &generators.position);
    // A wallpaper stopped part way is not written.
    if (CancelRequested()) break;
    observer_.WallpaperComposed(serial, CanvasPixels{canvas.colourPlane.get(), canvas.width,
                                                     canvas.height, canvas.rowStride});
    if (!setup_.saveWallpapers) {
      ++composedOnly;
      ClearCanvas(&canvas);
      continue;
    }

    // The wallpaper image reads the colour plane in place: no copy of the largest buffer.
    const ImageHandle image = ImgCreateBorrowed(canvasHeader, canvas.colourPlane.get());
    if (serial == 0 || cleanedFolder != settings.outputFolder) {
      // Temporary files left by a run that was killed go before this run writes its own.
      cleanedFolder = settings.outputFolder;
      RemoveStaleTemporaryFiles(cleanedFolder);
    }
    const SaveResult saved = SaveWallpaper(image, runStartTime, serial, settings);
    if (!saved.status.ok() && CancelRequested()) {
      // Stopped part way through its save: the wallpaper is not written, and not a failure.
      ImgFree(image);
      break;
    }
    if (saved.status.ok()) {
      ++outcome.wallpapersWritten;
    } else {
      ++outcome.wallpapersFailed;
    }
    observer_.WallpaperSaved(saved.path, saved.status);
    if (image != 0) ImgFree(image);
    ClearCanvas(&canvas);
  }

  outcome.generators = generators;
  if (CancelRequested() &&
      outcome.wallpapersWritten + outcome.wallpapersFailed + composedOnly < settings.count) {
    outcome.cancelled = true;
    observer_.RunCancelled(outcome.wallpapersWritten);
  }
  observer_.RunEnded(outcome);
  return outcome;
}

RunOutcome MakeWallpapers(RunObserver& observer, WallpaperSettings& settings,
                          const RunSetup& setup) {
  WallpaperRun run(observer, settings, setup);
  const RunOutcome outcome = run.MakeWallpapers();
  settings = run.settings();
  return outcome;
}

RunOutcome RunGeneration(RunObserver& observer, WallpaperSettings& settings,
                         const RunSetup& setup) {
  WallpaperRun run(observer, settings, setup);
  const RunOutcome outcome = run.Execute();
  settings = run.settings();
  return outcome;
}

}  // namespace tilora
