// The generation run: from the folder checks to the last wallpaper written, reported to an
// observer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "generate/folder_check.h"
#include "generate/random.h"
#include "generate/wallpaper_pixels.h"
#include "imagelib/limits.h"
#include "settings/settings.h"

namespace tilora {

// Why a run ended before its first wallpaper, or (kNothingDrawn) before the wallpaper that
// would have shown nothing.
enum class RunFailure : std::uint8_t {
  kUnusableSize,  // a width or height of 0, or more pixels than a finished image may hold
  kNoMemory,      // the canvas's memory could not be had
  kNothingDrawn,  // neither a picture of the wallpaper's slots nor a back.* picture loaded
};

// What a failure concerns: the wallpaper size as the settings record holds it then (after the
// rounding), for kNoMemory the bytes the canvas wanted, and for kNothingDrawn the source folder
// and the files its wallpaper looked at: |files| (0: the search found none), of them
// |unreadable| that could not be opened and |damaged| taken for pictures by their first bytes
// that still did not load (the others are no picture of a kind the program reads).
struct RunFailureValues {
  RunFailureValues() = default;
  RunFailureValues(std::uint64_t failedWidth, std::uint64_t failedHeight, std::uint64_t failedBytes)
      : width(failedWidth), height(failedHeight), bytes(failedBytes) {}

  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bytes = 0;
  std::string folder;
  std::uint64_t files = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t damaged = 0;
};

struct RunOutcome {
  bool foldersChecked = false;  // false: a folder check failed
  // The run ended with RunFailed: before its first wallpaper, or for nothingDrawn at the
  // wallpaper that drew nothing (those written before it stay).
  bool failed = false;
  bool nothingDrawn = false;    // RunFailed was told kNothingDrawn
  bool cancelled = false;       // the run was stopped on request (RunCancelled)
  std::uint32_t wallpapersWritten = 0;
  std::uint32_t wallpapersFailed = 0;
  std::int64_t startTime = 0;  // the run's start time, which names every file of the run
  RandomGenerators generators;  // the run's generators as it ended, for a next run to go on with
};

// What a run tells the program that started it: each method is called on the run's thread, in
// the order the run reaches it, and does nothing unless overridden; a program whose window lives
// on another thread passes each report on to it. Reasons come as codes and
// values; each front end words them itself. A program overrides only what it shows.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // A folder check failed: which problem, and the folder's text as checked (one trailing "/"
  // already removed). No wallpaper is made.
  virtual void FolderCheckFailed(FolderProblem /*problem*/, const std::string& /*folder*/) {}
  // Width and height were rounded up to multiples of 4 in the settings record (each only when
  // its rounded value fits); called once per run, before the size is checked.
  virtual void SizeRounded(std::uint32_t /*width*/, std::uint32_t /*height*/) {}
  // The size can be made: the run allocates its canvas and begins searching next.
  virtual void RunStarted() {}
  // The run ended before its first wallpaper (no file was written), or for kNothingDrawn before
  // a wallpaper on which nothing loaded was composed or written: that one and those after it are
  // not made; those before it were told saved.
  virtual void RunFailed(RunFailure /*failure*/, const RunFailureValues& /*values*/) {}
  // A folder is being entered by a search (the pictures' or the back.* backgrounds'):
  // |filesFound| files of that search so far.
  virtual void Searching(std::size_t /*filesFound*/) {}
  // The pictures' search is done: |count| files, each a candidate for the slots.
  virtual void PicturesFound(std::size_t /*count*/) {}
  // Right after PicturesFound: the paths found, in the run's order (the run's own list, valid
  // for the call only), for a program that tells more about them.
  virtual void PictureListReady(const std::vector<std::string>& /*paths*/) {}
  // Slot |slot| of |slots| of wallpaper |wallpaper| of |wallpapers| is about to be drawn (all
  // counted from 1; |wallpapers| is the count the settings hold at that moment).
  virtual void DrawingSlot(std::uint64_t /*wallpaper*/, std::uint64_t /*wallpapers*/,
                           std::uint64_t /*slot*/, std::uint64_t /*slots*/) {}
  // A slot's file is no picture or does not load: the slot stays empty. Told once for each
  // wallpaper whose slots take that file.
  virtual void PictureSkipped(const std::string& /*path*/) {}
  // A snapshot of the wallpaper being drawn, scaled down to fit RunSetup::snapshotWidth x
  // snapshotHeight: taken between two pictures, at most once per RunSetup::snapshotInterval,
  // and only when that interval is set. The image is the run's, valid for the call only.
  virtual void CanvasSnapshot(const SnapshotImage& /*image*/) {}
  // Wallpaper |serial| (counted from 0) is composed whole: |pixels| is the canvas itself, valid
  // for the call only and never to be written. The save (unless the run saves nothing) follows.
  virtual void WallpaperComposed(std::uint32_t /*serial*/, const CanvasPixels& /*pixels*/) {}
  // The outcome of each save: the file's path (empty when no format matched) and why it was
  // not written.
  virtual void WallpaperSaved(const std::string& /*path*/, const Status& /*status*/) {}
  // The run was stopped on request before its last wallpaper: |wallpapersWritten| were written
  // whole; the one being composed was not. RunEnded follows.
  virtual void RunCancelled(std::uint32_t /*wallpapersWritten*/) {}
  // The run is over, whichever way it ended: the last call of a run.
  virtual void RunEnded(const RunOutcome& /*outcome*/) {}
};

// How a run does its work; either way it writes the same files. Both are on by default; tests turn
// them off to compare.
struct RunTuning {
  // Pictures wholly covered by later ones are not decoded, nor the covered part of the others.
  bool skipHiddenPictures = true;
  bool decodeAhead = true;         // pictures are decoded on worker threads ahead of the drawing
  // A wallpaper with another after it is saved on a thread of its own while the next is composed
  // (when a second colour plane of the size is small enough and can be had); the reports, a
  // cancel and changes of the settings mean what they mean when each save comes first.
  bool overlapSaves = true;
};

// Where a run finds its backgrounds, when it started, and what it draws and decodes with.
struct RunSetup {
  // Searched for back.* pictures before each wallpaper; empty means the current directory, read
  // afresh each time.
  std::string backgroundFolder;
  // Seconds since 1970-01-01 00:00 UTC; names every file of the run. None: the clock's time when
  // the wallpapers are begun (tests fix it).
  std::optional<std::int64_t> startTime;
  RunTuning tuning;
  // The run's own generators: seeded by the program (FreshSeed, or a seed it was given), or those
  // a run before ended with.
  RandomGenerators generators;
  // The bounds of every decode and resize of the run (the constants unless a test lowers them);
  // their stop flag is the run's own and is set here by the run.
  DecodeBounds bounds;
  // The state folder of the wallpaper record (FindStateFolder): every wallpaper written is
  // added to it, and the picture search leaves out the files it holds. Empty: no record.
  std::string recordFolder;
  // False: each wallpaper is composed and handed to WallpaperComposed but not written (no file,
  // no temporary file, no left-over files removed); it then counts as neither written nor failed.
  bool saveWallpapers = true;
  // Live snapshots of the canvas (CanvasSnapshot): none when zero, else at most one per interval,
  // each scaled down to fit the size below.
  std::chrono::milliseconds snapshotInterval{0};
  std::int32_t snapshotWidth = 640;
  std::int32_t snapshotHeight = 400;
};

// One run of the generator, a value that owns all it works with: a copy of its settings, its
// setup (generators, decode bounds), its canvas and pictures, and a cancel flag. Execute runs it
// on the calling thread (the run's thread), reporting to |observer|; Cancel and ChangeSettings
// may be called from any thread meanwhile. Runs share nothing: several may run at once on
// threads of their own and each makes the bytes it would make alone.
class WallpaperRun {
 public:
  // |observer| must outlive the run; the settings and setup are copied.
  WallpaperRun(RunObserver& observer, WallpaperSettings settings, RunSetup setup);
  WallpaperRun(const WallpaperRun&) = delete;
  WallpaperRun& operator=(const WallpaperRun&) = delete;

  // Both steps: the folder checks (CheckRunFolders), then MakeWallpapers when they pass
  // (otherwise RunEnded with foldersChecked false). Call once.
  RunOutcome Execute();
  // The run after its folder checks: rounds width and height up to multiples of 4
  // (SizeRounded), then makes settings.count wallpapers into the output folder. A wallpaper on
  // which neither a picture nor a back.* picture loaded is neither composed nor written: the run
  // ends there with RunFailed (kNothingDrawn). Every failure is reported to the observer and in
  // the outcome; RunEnded comes last. Call once, instead of Execute.
  RunOutcome MakeWallpapers();

  // Asks the run to stop, from any thread: it stops between two pictures, or inside a decode at
  // its next deadline check; the wallpaper being composed is not written (nor any temporary file
  // of it left), nor is one being saved (on the run's thread or its own), those written stay;
  // RunCancelled then RunEnded. Does nothing after the run.
  void Cancel();
  bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }

  // Hands the run new settings, from any thread. They apply from the next wallpaper begun, never
  // inside one: the count, picture limit, order, tone, frame, shadow, shrink, fit, centring,
  // output folder and format are taken from |settings| then; the size, the source folder and its
  // sub-folders stay as the run began with them. A later call replaces one not taken yet.
  void ChangeSettings(const WallpaperSettings& settings);

  // The run's settings: as begun, then as the run left them (the size rounded, the folders
  // tidied, the changes taken). Read on the run's thread, or after Execute has returned.
  const WallpaperSettings& settings() const { return settings_; }

 private:
  // Takes the settings handed over by ChangeSettings, if any, at the start of a wallpaper.
  void TakeChangedSettings();

  RunObserver& observer_;
  WallpaperSettings settings_;
  RunSetup setup_;
  std::atomic<bool> cancel_{false};
  std::mutex changeMutex_;
  std::optional<WallpaperSettings> changed_;  // guarded by changeMutex_
};

// The first step of a run: tidies the two folders of |settings| and checks them
// (CheckFolders). Returns true when both may be used; otherwise reports FolderCheckFailed and
// returns false.
bool CheckRunFolders(RunObserver& observer, WallpaperSettings* settings);

// A run of |settings| with |setup| on the calling thread, without changes or cancel:
// WallpaperRun's MakeWallpapers, or Execute for RunGeneration. |settings| gets the run's settings as it left
// them (the size rounded, the folders tidied).
RunOutcome MakeWallpapers(RunObserver& observer, WallpaperSettings& settings,
                          const RunSetup& setup);
RunOutcome RunGeneration(RunObserver& observer, WallpaperSettings& settings, const RunSetup& setup);

}  // namespace tilora
