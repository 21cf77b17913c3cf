// The generation run, step by step as the Execute command makes its wallpapers.

#include "generate/run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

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

}  // namespace

std::int64_t RunHost::CurrentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

RunOutcome RunGeneration(RunHost& host, WallpaperSettings& settings,
                         const std::string& backgroundFolder, const RunTuning& tuning) {
  RunOutcome outcome;
  host.ReadSettings(&settings);
  host.EnableExecute(false);
  host.WriteSettings(settings);
  const std::int64_t runStartTime = host.CurrentTime();
  outcome.startTime = runStartTime;

  if (!CheckFolders(&settings,
                    [&host](const std::string& text) { host.ShowFolderMessage(text); })) {
    host.EnableExecute(true);
    return outcome;
  }
  if (!host.ResolutionRowSelected()) {
    host.EnableExecute(true);
    return outcome;
  }
  outcome.foldersChecked = true;

  // The canvas size: width and height rounded up to multiples of 4 and written back.
  const std::uint64_t canvasWidth = RoundUpTo4(settings.width);
  const std::uint64_t canvasHeight = RoundUpTo4(settings.height);
  if (canvasWidth <= UINT32_MAX) settings.width = static_cast<std::uint32_t>(canvasWidth);
  if (canvasHeight <= UINT32_MAX) settings.height = static_cast<std::uint32_t>(canvasHeight);
  host.WriteSettings(settings);
  auto endEarly = [&](const std::string& message) {
    host.RunFailed(message);
    outcome.failed = true;
    host.EnableExecute(true);
    host.WriteSettings(settings);
    return outcome;
  };
  // A size of 0 or one past what a finished image may hold comes only from a hand-edited file:
  // no wallpaper of it could be made or saved.
  if (canvasWidth == 0 || canvasHeight == 0 || canvasWidth * canvasHeight > kMaxPixels) {
    char text[160];
    std::snprintf(text, sizeof text, "壁紙のサイズ %llu×%llu では作成できません",
                  static_cast<unsigned long long>(settings.width),
                  static_cast<unsigned long long>(settings.height));
    return endEarly(text);
  }

  host.CreateProgressWindow();
  Canvas canvas;
  if (Status status = AllocateCanvas(&canvas, static_cast<std::int32_t>(canvasWidth),
                                     static_cast<std::int32_t>(canvasHeight));
      !status.ok()) {
    host.DestroyProgressWindow();
    char text[160];
    std::snprintf(text, sizeof text, "壁紙のためのメモリ (%llu バイト) を確保できません",
                  static_cast<unsigned long long>(canvasWidth * canvasHeight * 5));
    return endEarly(text);
  }
  const BitmapInfoHeader canvasHeader = CanvasHeader(canvas);
  host.PassOneMessage();

  const ProgressTextFn progress = [&host](const std::string& text) { host.SetProgressText(text); };
  // One search per run; the paths are taken out of the list, which is left empty.
  std::vector<std::string> pictureList;
  SearchFolder("*.*", settings.sourceFolder, settings.includeSubfolders != 0, &pictureList,
               progress);
  std::vector<std::string> picturePaths = std::move(pictureList);
  pictureList.clear();
  const std::size_t n = picturePaths.size();
  std::vector<std::int32_t> pictureOrder(n);
  std::iota(pictureOrder.begin(), pictureOrder.end(), 0);
  host.PassOneMessage();

  std::unique_ptr<DecodePool> pool;
  if (tuning.decodeAhead) pool = std::make_unique<DecodePool>(DecodePool::DefaultThreads());
  WallpaperBackground background;
  std::vector<std::string>& backgroundList = background.paths;
  // count, pictureLimit and randomOrder are read before each wallpaper; centreTop, allowShrink
  // and shrinkRatio for each picture; the called Parts read theirs at each call.
  for (std::uint32_t serial = 0; serial < settings.count; ++serial) {
    backgroundList.clear();
    const std::string folder = backgroundFolder.empty() ? CurrentDirectory() : backgroundFolder;
    if (!folder.empty()) SearchFolder("back.*", folder, false, &backgroundList, progress);
    DrawBackgrounds(canvas, settings, backgroundList);
    background.settings = settings;

    if (settings.randomOrder != 0) ShufflePictureOrder(&pictureOrder, &ShuffleGenerator());
    const auto slots =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, settings.pictureLimit));
    DrawWallpaperSlots(host, canvas, settings, background, picturePaths, pictureOrder, serial,
                       slots, tuning, pool.get());

    // The wallpaper image reads the colour plane in place: no copy of the largest buffer.
    const ImageHandle image = ImgCreateBorrowed(canvasHeader, canvas.colourPlane.get());
    const SaveResult saved = SaveWallpaper(image, runStartTime, serial, settings);
    if (saved.status.ok()) {
      ++outcome.wallpapersWritten;
    } else {
      ++outcome.wallpapersFailed;
    }
    host.WallpaperSaved(saved.path, saved.status);
    if (image != 0) ImgFree(image);
    ClearCanvas(&canvas);
  }

  host.DestroyProgressWindow();
  host.EnableExecute(true);
  host.WriteSettings(settings);
  return outcome;
}

}  // namespace tilora
