// The generation run, step by step as the Execute command makes its wallpapers.

#include "generate/run.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

#include "base/file_util.h"
#include "compose/canvas.h"
#include "compose/compose.h"
#include "generate/folder_check.h"
#include "generate/output_file.h"
#include "generate/picture_search.h"
#include "generate/placement.h"
#include "generate/random.h"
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

RunOutcome MakeWallpapers(RunObserver& observer, WallpaperSettings& settings,
                          const RunSetup& setup) {
  RunOutcome outcome;
  outcome.foldersChecked = true;
  const std::int64_t runStartTime = StartTime(setup);
  outcome.startTime = runStartTime;

  // The canvas size: width and height rounded up to multiples of 4 and written back.
  const std::uint64_t canvasWidth = RoundUpTo4(settings.width);
  const std::uint64_t canvasHeight = RoundUpTo4(settings.height);
  if (canvasWidth <= UINT32_MAX) settings.width = static_cast<std::uint32_t>(canvasWidth);
  if (canvasHeight <= UINT32_MAX) settings.height = static_cast<std::uint32_t>(canvasHeight);
  observer.SizeRounded(settings.width, settings.height);
  auto endEarly = [&](RunFailure failure, std::uint64_t bytes) {
    observer.RunFailed(failure, RunFailureValues{settings.width, settings.height, bytes});
    outcome.failed = true;
    observer.RunEnded(outcome);
    return outcome;
  };
  // A size of 0 or one past what a finished image may hold comes only from a hand-edited file:
  // no wallpaper of it could be made or saved.
  if (canvasWidth == 0 || canvasHeight == 0 || canvasWidth * canvasHeight > kMaxPixels) {
    return endEarly(RunFailure::kUnusableSize, 0);
  }

  observer.RunStarted();
  Canvas canvas;
  if (Status status = AllocateCanvas(&canvas, static_cast<std::int32_t>(canvasWidth),
                                     static_cast<std::int32_t>(canvasHeight));
      !status.ok()) {
    return endEarly(RunFailure::kNoMemory, canvasWidth * canvasHeight * 5);
  }
  const BitmapInfoHeader canvasHeader = CanvasHeader(canvas);
  observer.HandlePendingEvents();

  const SearchProgressFn progress = [&observer](std::size_t found) { observer.Searching(found); };
  // One search per run; the paths are taken out of the list, which is left empty.
  std::vector<std::string> pictureList;
  SearchFolder("*.*", settings.sourceFolder, settings.includeSubfolders, &pictureList,
               progress);
  std::vector<std::string> picturePaths = std::move(pictureList);
  pictureList.clear();
  const std::size_t n = picturePaths.size();
  observer.PicturesFound(n);
  observer.PictureListReady(picturePaths);
  std::vector<std::int32_t> pictureOrder(n);
  std::iota(pictureOrder.begin(), pictureOrder.end(), 0);
  observer.HandlePendingEvents();

  std::unique_ptr<DecodePool> pool;
  if (setup.tuning.decodeAhead) pool = std::make_unique<DecodePool>(DecodePool::DefaultThreads());
  WallpaperBackground background;
  std::vector<std::string>& backgroundList = background.paths;
  std::string cleanedFolder;  // the output folder whose left-over temporary files are gone
  // count, pictureLimit and randomOrder are read before each wallpaper; centreTop, allowShrink
  // and shrinkRatio for each picture; the drawing reads the rest at each call.
  for (std::uint32_t serial = 0; serial < settings.count; ++serial) {
    backgroundList.clear();
    const std::string folder =
        setup.backgroundFolder.empty() ? CurrentDirectory() : setup.backgroundFolder;
    if (!folder.empty()) SearchFolder("back.*", folder, false, &backgroundList, progress);
    DrawBackgrounds(canvas, settings, backgroundList);
    background.settings = settings;

    if (settings.randomOrder) ShufflePictureOrder(&pictureOrder, &ShuffleGenerator());
    const auto slots =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, settings.pictureLimit));
    DrawWallpaperSlots(observer, canvas, settings, background, picturePaths, pictureOrder, serial,
                       slots, setup.tuning, pool.get());

    // The wallpaper image reads the colour plane in place: no copy of the largest buffer.
    const ImageHandle image = ImgCreateBorrowed(canvasHeader, canvas.colourPlane.get());
    if (serial == 0 || cleanedFolder != settings.outputFolder) {
      // Temporary files left by a run that was killed go before this run writes its own.
      cleanedFolder = settings.outputFolder;
      RemoveStaleTemporaryFiles(cleanedFolder);
    }
    const SaveResult saved = SaveWallpaper(image, runStartTime, serial, settings);
    if (saved.status.ok()) {
      ++outcome.wallpapersWritten;
    } else {
      ++outcome.wallpapersFailed;
    }
    observer.WallpaperSaved(saved.path, saved.status);
    if (image != 0) ImgFree(image);
    ClearCanvas(&canvas);
  }

  observer.RunEnded(outcome);
  return outcome;
}

RunOutcome RunGeneration(RunObserver& observer, WallpaperSettings& settings,
                         const RunSetup& setup) {
  if (!CheckRunFolders(observer, &settings)) {
    RunOutcome outcome;
    outcome.startTime = StartTime(setup);
    observer.RunEnded(outcome);
    return outcome;
  }
  return MakeWallpapers(observer, settings, setup);
}

}  // namespace tilora
