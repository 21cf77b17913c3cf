// The generation run, step by step as the Execute command makes its wallpapers.

#include "generate/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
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

// Wallpapers whose colour plane is at most this large are saved on a thread of their own while the
// next one is composed, from a second colour plane (an 8K wallpaper's is 100 MB); larger ones
// (9600 x 9600: 276 MB) are saved before the next is begun, so that a run never holds two.
constexpr std::uint64_t kMaxOverlappedPlaneBytes = 128ull << 20;

// Counts why none of the files a wallpaper looked at (|looked|) loaded, into *values: those that
// cannot be opened for reading, and those whose first bytes say a picture of a kind the image
// library reads.
void CountUnloaded(const std::vector<const std::string*>& looked, RunFailureValues* values) {
  values->files = looked.size();
  for (const std::string* path : looked) {
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      ++values->unreadable;
      continue;
    }
    ::close(fd);
    if (ImgIdentify(*path) != kKindNone) ++values->damaged;
  }
}

// Counts a save's outcome and tells it.
void TellSaved(RunObserver& observer, const SaveResult& saved, RunOutcome* outcome) {
  if (saved.status.ok()) {
    ++outcome->wallpapersWritten;
  } else {
    ++outcome->wallpapersFailed;
  }
  observer.WallpaperSaved(saved.path, saved.status);
}

// The save of one wallpaper on a thread of its own while the next is composed, and the run's
// reports in the order and with the meaning of a run that saves each wallpaper before it begins
// the next: reports made while the save runs are held back until its WallpaperSaved is told, a
// cancel stops the save as it stops any save (the wallpaper is then not written, nor told), and
// a change of the settings handed over before the save is told makes the run compose the next
// wallpaper again with it (see WallpaperRun::MakeWallpapers).
class OverlappedSave final : public RunObserver {
 public:
  OverlappedSave(RunObserver& observer, RunOutcome* outcome, const std::atomic<bool>& cancel,
                 std::function<bool()> changePending)
      : observer_(observer),
        outcome_(outcome),
        cancel_(cancel),
        changePending_(std::move(changePending)) {}
  ~OverlappedSave() override { Wait(); }

  // Starts saving |image| (freed here once saved) on a thread of its own, under |bounds|.
  // Returns false, having started nothing, when no thread could be had.
  bool Start(ImageHandle image, std::int64_t runStartTime, std::uint32_t serial,
             const WallpaperSettings& settings, const std::string& recordFolder,
             const DecodeBounds& bounds) {
    image_ = image;
    done_.store(false, std::memory_order_relaxed);
    try {
      thread_ = std::thread([this, image, runStartTime, serial, settings, recordFolder, &bounds] {
        const ScopedDecodeBounds scope(bounds);
        result_ = SaveWallpaper(image, runStartTime, serial, settings, recordFolder);
        done_.store(true, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    saving_ = true;
    return true;
  }

  // Whether a save was started and is not told yet.
  bool Saving() const { return saving_; }

  enum class Told : std::uint8_t {
    kNothing,  // no save was waiting to be told
    kSaved,    // the save's outcome was told, then the reports held behind it
    kStale,    // the save's outcome was told; a change waits, and the reports held are dropped
    kStopped,  // a cancel stopped the save: nothing told, the reports held dropped
  };
  // Waits for the save started, if any, and settles it as Told says; when the save was settled
  // already while the reports passed, says how.
  Told Finish() {
    if (saving_) return Settle();
    const Told told = settled_;
    settled_ = Told::kNothing;
    return told;
  }

  void Searching(std::size_t filesFound) override {
    Pass([this, filesFound] { observer_.Searching(filesFound); });
  }
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slots) override {
    Pass([=, this] { observer_.DrawingSlot(wallpaper, wallpapers, slot, slots); });
  }
  void PictureSkipped(const std::string& path) override {
    Pass([this, path] { observer_.PictureSkipped(path); });
  }
  // A snapshot is the canvas being composed, valid for the call only: told at once, never held.
  void CanvasSnapshot(const SnapshotImage& image) override { observer_.CanvasSnapshot(image); }

 private:
  Told Settle() {
    Wait();
    saving_ = false;
    ImgFree(image_);
    std::vector<std::function<void()>> held;
    held.swap(held_);
    if (!result_.status.ok() && cancel_.load(std::memory_order_relaxed)) return Told::kStopped;
    const bool stale = changePending_();
    TellSaved(observer_, result_, outcome_);
    if (stale) return Told::kStale;
    for (const std::function<void()>& report : held) {
      if (cancel_.load(std::memory_order_relaxed)) break;
      report();
    }
    return Told::kSaved;
  }

  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

  // Tells |report| now when no save waits to be told (telling a save that has ended first, unless
  // a cancel or a change waits: the run settles those), else holds it.
  void Pass(std::function<void()> report) {
    if (saving_ && done_.load(std::memory_order_acquire) &&
        !cancel_.load(std::memory_order_relaxed) && !changePending_()) {
      settled_ = Settle();
      if (cancel_.load(std::memory_order_relaxed)) return;
    }
    // A composition to be done again, or stopped, tells nothing more.
    if (settled_ == Told::kStale || settled_ == Told::kStopped) return;
    if (saving_) {
      held_.push_back(std::move(report));
    } else {
      report();
    }
  }

  RunObserver& observer_;
  RunOutcome* outcome_;
  const std::atomic<bool>& cancel_;
  std::function<bool()> changePending_;
  std::thread thread_;
  bool saving_ = false;
  Told settled_ = Told::kNothing;  // how a save settled while the reports passed
  std::atomic<bool> done_{false};
  ImageHandle image_ = 0;
  SaveResult result_;  // written by the save's thread, read after it is joined
  std::vector<std::function<void()>> held_;
};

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
    RunFailureValues values;
    values.width = settings.width;
    values.height = settings.height;
    values.bytes = bytes;
    observer_.RunFailed(failure, values);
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
  // One search per run, of the source folder and sub-folders the run began with; the program's
  // own wallpapers are no pictures for it.
  std::vector<std::string> picturePaths;
  const WrittenFiles ownWallpapers(WallpaperRecord(setup_.recordFolder).Read());
  SearchFolder("*.*", settings.sourceFolder, settings.includeSubfolders, &picturePaths, progress,
               &ownWallpapers);
  const std::size_t n = picturePaths.size();
  observer_.PicturesFound(n);
  observer_.PictureListReady(picturePaths);
  std::vector<std::int32_t> pictureOrder(n);
  std::iota(pictureOrder.begin(), pictureOrder.end(), 0);

  // Reports of the wallpapers go through |overlapped|, which keeps their order while a wallpaper
  // is saved on its thread; |savePlane| is the second colour plane it saves from.
  CanvasPlane savePlane;
  OverlappedSave overlapped(observer_, &outcome, cancel_, [this] {
    const std::lock_guard<std::mutex> lock(changeMutex_);
    return changed_.has_value();
  });
  const std::size_t planeBytes = canvas.PixelCount() * 3;
  const SearchProgressFn wallpaperProgress = [&overlapped](std::size_t found) {
    overlapped.Searching(found);
  };
  std::unique_ptr<DecodePool> pool;
  if (setup_.tuning.decodeAhead) pool = std::make_unique<DecodePool>(DecodePool::DefaultThreads());
  // The slots report through the snapshots when the program asked for them.
  CanvasSnapshots snapshots(overlapped, canvas, setup_);
  RunObserver& slotObserver = setup_.snapshotInterval.count() > 0
                                  ? static_cast<RunObserver&>(snapshots)
                                  : static_cast<RunObserver&>(overlapped);
  const SlotDrawing drawing{slotObserver, setup_.tuning, pool.get(), setup_.bounds, cancel_};
  std::uint32_t composedOnly = 0;  // wallpapers composed and not to be written
  std::vector<std::string> backgroundList;
  std::string cleanedFolder;  // the output folder whose left-over temporary files are gone
  // Each wallpaper is drawn wholly with the settings it began with: changes handed to the run
  // are taken before each one.
  bool canvasDrawn = false;  // the canvas holds a wallpaper drawn before: cleared before the next
  for (std::uint32_t serial = 0;; ++serial) {
    TakeChangedSettings();
    if (serial >= settings.count || CancelRequested()) break;
    // Cleared here rather than after each wallpaper: the last one's canvas is never cleared.
    if (canvasDrawn) ClearCanvas(&canvas);
    canvasDrawn = true;
    // Composed while the wallpaper before is saved, this one starts again from here when a
    // change comes before that save is told.
    const bool behindSave = overlapped.Saving();
    const RandomGenerators generatorsAtStart = behindSave ? generators : RandomGenerators();
    const std::vector<std::int32_t> orderAtStart =
        behindSave ? pictureOrder : std::vector<std::int32_t>();
    backgroundList.clear();
    const std::string folder =
        setup_.backgroundFolder.empty() ? CurrentDirectory() : setup_.backgroundFolder;
    if (!folder.empty()) SearchFolder("back.*", folder, false, &backgroundList, wallpaperProgress);
    const std::size_t backgroundsLoaded = DrawBackgrounds(canvas, settings, backgroundList);

    if (settings.randomOrder) ShufflePictureOrder(&pictureOrder, &generators.shuffle);
    const auto slots =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, settings.pictureLimit));
    std::uint32_t picturesLoaded = 0;
    DrawWallpaperSlots(drawing, canvas, settings, picturePaths, pictureOrder, serial, slots,
                       &generators.position, &picturesLoaded);
    // The wallpaper before is told saved before this one is saved, with the reports held behind
    // it; a cancel stops both as it would have stopped that save. A change handed over before the
    // save is told applies to this wallpaper, as it would have had the save come first: it is
    // composed again, with the generators and the order it began with.
    const OverlappedSave::Told told = overlapped.Finish();
    if (told == OverlappedSave::Told::kStopped) break;
    if (told == OverlappedSave::Told::kStale && !CancelRequested()) {
      generators = generatorsAtStart;
      pictureOrder = orderAtStart;
      --serial;
      continue;
    }
    // A wallpaper stopped part way, or on hearing a report held behind a save, is not written.
    if (CancelRequested()) break;
    // A wallpaper that shows nothing loaded is no wallpaper: the run ends before composing it.
    if (picturesLoaded == 0 && backgroundsLoaded == 0) {
      RunFailureValues values;
      values.width = settings.width;
      values.height = settings.height;
      values.folder = settings.sourceFolder;
      std::vector<const std::string*> looked;
      for (std::uint32_t slot = 0; slot < slots; ++slot) {
        looked.push_back(&picturePaths[static_cast<std::size_t>(pictureOrder[slot])]);
      }
      CountUnloaded(looked, &values);
      outcome.failed = true;
      outcome.nothingDrawn = true;
      observer_.RunFailed(RunFailure::kNothingDrawn, values);
      break;
    }
    // The save before is told (Finish above), so the observer hears this one composed in order.
    observer_.WallpaperComposed(serial, CanvasPixels{canvas.colourPlane.get(), canvas.width,
                                                     canvas.height, canvas.rowStride});
    if (!setup_.saveWallpapers) {
      ++composedOnly;
      continue;
    }
    if (serial == 0 || cleanedFolder != settings.outputFolder) {
      // Temporary files left by a run that was killed go before this run writes its own.
      cleanedFolder = settings.outputFolder;
      RemoveStaleTemporaryFiles(cleanedFolder);
    }
    // A wallpaper with another after it is saved from a second plane on a thread of its own
    // while the next is composed, when a second plane is small enough and can be had.
    const bool overlap = setup_.tuning.overlapSaves && serial + 1 < settings.count &&
                         planeBytes <= kMaxOverlappedPlaneBytes;
    if (overlap && !savePlane) savePlane = MapPlane(planeBytes);
    if (overlap && savePlane) {
      canvas.colourPlane.swap(savePlane);
      const ImageHandle image = ImgCreateBorrowed(canvasHeader, savePlane.get());
      if (image != 0 && overlapped.Start(image, runStartTime, serial, settings, setup_.recordFolder,
                                         setup_.bounds)) {
        continue;
      }
      if (image != 0) ImgFree(image);
      canvas.colourPlane.swap(savePlane);
    }

    // The wallpaper image reads the colour plane in place: no copy of the largest buffer.
    const ImageHandle image = ImgCreateBorrowed(canvasHeader, canvas.colourPlane.get());
    const SaveResult saved =
        SaveWallpaper(image, runStartTime, serial, settings, setup_.recordFolder);
    if (!saved.status.ok() && CancelRequested()) {
      // Stopped part way through its save: the wallpaper is not written, and not a failure.
      ImgFree(image);
      break;
    }
    TellSaved(observer_, saved, &outcome);
    if (image != 0) ImgFree(image);
  }
  // A wallpaper still being saved is told before the run ends (unless a cancel stopped it).
  overlapped.Finish();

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
