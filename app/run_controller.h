// The run controller: the window's runs, one at a time, each on a thread of its own, with what
// they report told on the window's thread.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/run_bridge.h"
#include "generate/run.h"
#include "settings/settings.h"

namespace tilora {

// Owns the run under way (a WallpaperRun made for each Start), its observer RunBridge and the
// thread it runs on; has no widgets. Each run has a fresh seed (RandomGenerators::FromSeed), so
// `tilora-cli --seed N` with the same settings makes the same files. The bridge's reports reach
// this object through queued connections and leave it as its signals, on its own thread; nothing
// here waits for a run but the destructor.
class RunController : public QObject {
  Q_OBJECT

 public:
  // Runs look for back.* pictures in |backgroundFolder| (empty: the current directory).
  explicit RunController(std::string backgroundFolder, QObject* parent = nullptr);
  // Cancels a run still going and waits for its end; the files it wrote stay.
  ~RunController() override;

  // The folder checks of a run, made here and now on *settings (its folder names tidied in
  // place): each problem is told through folderCheckFailed as it is found. Returns whether a run
  // can use the folders.
  bool CheckFolders(WallpaperSettings* settings);
  // Starts a run with a copy of |settings|, or with |preview| one wallpaper composed in memory and
  // not written. Returns false, starting nothing, while a run is under way.
  bool Start(const WallpaperSettings& settings, bool preview);
  // Asks the run under way to stop before its next picture (its wallpapers written stay).
  // Does nothing without a run.
  void Cancel();
  // Hands |settings| to the run under way, which takes them from its next wallpaper. A preview
  // is composed wholly with the settings it began with: it takes none; nor does anything
  // between runs.
  void ChangeSettings(const WallpaperSettings& settings);

  // Whether a run is under way: from Start to just before runFinished.
  bool Running() const { return running_; }
  // The seed of the run under way, or of the last one.
  std::uint32_t seed() const { return seed_; }

 signals:
  // A folder of CheckFolders cannot be used; |message| says why, in the window's words.
  void folderCheckFailed(const QString& message);
  // The size the run makes, after rounding.
  void sizeRounded(quint32 width, quint32 height);
  // The canvas is made: the run searches and draws from now on.
  void runStarted();
  // The run ended before its first wallpaper; |message| says why, in the window's words.
  void runFailed(const QString& message);
  // What the run is doing now, in the window's words.
  void progressChanged(const QString& text);
  // Picture |slot| of |slotCount| of wallpaper |wallpaper| of |wallpapers| is being drawn.
  void countsChanged(quint64 wallpaper, quint64 wallpapers, quint64 slot, quint64 slotCount);
  // The canvas of the wallpaper being drawn, scaled down.
  void snapshotTaken(const QImage& image);
  // Wallpaper |serial| (from 0) of the run has been written whole at |path| (absolute when it
  // can be made so); |image| is its picture scaled down.
  void wallpaperWritten(quint32 serial, const QImage& image, const std::string& path);
  // The wallpaper of a preview is composed: |image| scaled down, |pixels| whole (null when the
  // memory could not hold a copy).
  void previewComposed(quint32 serial, const QImage& image, const tilora::SharedPixels& pixels);
  // The run has ended, whichever way, and Running is false: |lastWritten| is the last wallpaper
  // it wrote (absolute; empty for none) and |cancelled| whether it stopped on request.
  void runFinished(const std::string& lastWritten, bool cancelled);

 private:
  void OnWallpaperComposed(quint32 serial, const QImage& image, const SharedPixels& pixels);
  void OnWallpaperWritten(const QString& path);
  void OnRunEnded();

  const std::string backgroundFolder_;
  // The run's one thread.
  QThreadPool pool_;
  // The run under way and its observer (null between runs), and the end of its thread.
  std::unique_ptr<WallpaperRun> run_;
  RunBridge* bridge_ = nullptr;
  QFutureWatcher<void> runWatcher_;
  bool running_ = false;
  bool preview_ = false;
  bool cancelled_ = false;
  std::uint32_t seed_ = 0;
  std::string lastWritten_;
  // The scaled pictures of the run's wallpapers composed and not yet reported saved, with their
  // numbers in the run.
  std::vector<std::pair<std::uint32_t, QImage>> composed_;
};

}  // namespace tilora
