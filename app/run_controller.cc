#include "app/run_controller.h"

#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/texts.h"
#include "base/config_location.h"
#include "generate/random.h"

namespace tilora {

namespace {

// How often the preview follows the canvas while a run draws, at most.
constexpr std::chrono::milliseconds kSnapshotInterval{250};

// The folder checks made before a run starts: each problem goes to |onProblem| as it is found.
class FolderCheckReport : public RunObserver {
 public:
  explicit FolderCheckReport(std::function<void(FolderProblem)> onProblem)
      : onProblem_(std::move(onProblem)) {}
  void FolderCheckFailed(FolderProblem problem, const std::string&) override {
    onProblem_(problem);
  }

 private:
  std::function<void(FolderProblem)> onProblem_;
};

// |path| made absolute, or as it is when that fails.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

RunController::RunController(std::string backgroundFolder, QObject* parent)
    : QObject(parent), backgroundFolder_(std::move(backgroundFolder)) {
  pool_.setMaxThreadCount(1);
  connect(&runWatcher_, &QFutureWatcher<void>::finished, this, &RunController::OnRunEnded);
}

RunController::~RunController() {
  Cancel();
  pool_.waitForDone();
}

bool RunController::CheckFolders(WallpaperSettings* settings) {
  FolderCheckReport check([this](FolderProblem problem) {
    emit folderCheckFailed(QString::fromStdString(texts::FolderProblemText(problem)));
  });
  return CheckRunFolders(check, settings);
}

bool RunController::Start(const WallpaperSettings& settings, bool preview) {
  if (running_) return false;
  running_ = true;
  preview_ = preview;
  cancelled_ = false;
  lastWritten_.clear();
  composed_.clear();
  seed_ = FreshSeed(1);
  RunSetup setup;
  setup.backgroundFolder = backgroundFolder_;
  setup.recordFolder = FindStateFolder();
  setup.generators = RandomGenerators::FromSeed(seed_);
  setup.snapshotInterval = kSnapshotInterval;
  setup.snapshotWidth = kPreviewWidth;
  setup.snapshotHeight = kPreviewHeight;
  WallpaperSettings runSettings = settings;
  if (preview) {
    setup.saveWallpapers = false;
    runSettings.count = 1;
  }
  bridge_ = new RunBridge(this, preview);
  // The bridge emits on the run's thread; each report is handled here, on this object's.
  connect(bridge_, &RunBridge::sizeRounded, this, &RunController::sizeRounded,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runStarted, this, &RunController::runStarted, Qt::QueuedConnection);
  connect(bridge_, &RunBridge::runFailed, this, &RunController::runFailed, Qt::QueuedConnection);
  connect(bridge_, &RunBridge::progressChanged, this, &RunController::progressChanged,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::countsChanged, this, &RunController::countsChanged,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::snapshotTaken, this, &RunController::snapshotTaken,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::wallpaperComposed, this, &RunController::OnWallpaperComposed,
          Qt::QueuedConnection);
  connect(bridge_, &RunBridge::wallpaperWritten, this, &RunController::OnWallpaperWritten,
          Qt::QueuedConnection);
  connect(
      bridge_, &RunBridge::wallpaperNotWritten, this,
      [this] {
        if (!composed_.empty()) composed_.erase(composed_.begin());
      },
      Qt::QueuedConnection);
  connect(
      bridge_, &RunBridge::runCancelled, this, [this] { cancelled_ = true; }, Qt::QueuedConnection);
  run_ = std::make_unique<WallpaperRun>(*bridge_, runSettings, setup);
  // The run stays this object's until its thread has ended: Cancel and ChangeSettings reach it
  // meanwhile.
  WallpaperRun* run = run_.get();
  runWatcher_.setFuture(
      QtConcurrent::run(&pool_, [run] { static_cast<void>(run->MakeWallpapers()); }));
  return true;
}

void RunController::Cancel() {
  if (run_ != nullptr) run_->Cancel();
}

void RunController::ChangeSettings(const WallpaperSettings& settings) {
  if (run_ != nullptr && !preview_) run_->ChangeSettings(settings);
}

void RunController::OnWallpaperComposed(quint32 serial, const QImage& image,
                                        const SharedPixels& pixels) {
  if (preview_) {
    emit previewComposed(serial, image, pixels);
  } else {
    composed_.emplace_back(serial, image);
  }
}

void RunController::OnWallpaperWritten(const QString& path) {
  // The desktop is given the full path: the current folder is not the desktop's.
  lastWritten_ = Absolute(path.toStdString());
  if (composed_.empty()) return;
  const auto [serial, image] = std::move(composed_.front());
  composed_.erase(composed_.begin());
  emit wallpaperWritten(serial, image, lastWritten_);
}

void RunController::OnRunEnded() {
  // The run's thread is let go with the run, so each run has a thread started after it was made:
  // the hand-over ThreadSanitizer can see (Debian's Qt passes a task to a thread still running in
  // code the sanitizer does not see). The thread has returned from the run; this waits only for
  // it to end.
  pool_.waitForDone();
  run_.reset();
  bridge_->deleteLater();
  bridge_ = nullptr;
  running_ = false;
  emit runFinished(lastWritten_, cancelled_);
}

}  // namespace tilora
