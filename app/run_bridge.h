// The window's side of a run: a RunObserver, called on the run's thread, that turns each report
// into a signal, delivered to the run controller on the window's thread through queued
// connections.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "generate/run.h"

namespace tilora {

// A composed wallpaper's pixels kept for a later save, shared with the window read-only.
using SharedPixels = std::shared_ptr<const WallpaperPixels>;

// The largest image the window's preview is given, in pixels: the live snapshots and the scaled
// copy of each finished wallpaper.
inline constexpr int kPreviewWidth = 800;
inline constexpr int kPreviewHeight = 500;

// Lives on the window's thread (made by the run controller for each run); its RunObserver methods
// are called on the run's and only emit. The texts are made here, in the window's words
// (app/texts.h); paths stay UTF-8 bytes as the run gives them, as QString for the signal.
class RunBridge : public QObject, public RunObserver {
  Q_OBJECT

 public:
  // With |keepPixels|, each finished wallpaper's pixels are copied whole for the window (a
  // preview's, which the window may save).
  explicit RunBridge(QObject* parent, bool keepPixels = false)
      : QObject(parent), keepPixels_(keepPixels) {}

  void SizeRounded(std::uint32_t width, std::uint32_t height) override;
  void RunStarted() override;
  void RunFailed(RunFailure failure, const RunFailureValues& values) override;
  void Searching(std::size_t filesFound) override;
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slotCount) override;
  void CanvasSnapshot(const SnapshotImage& image) override;
  void WallpaperComposed(std::uint32_t serial, const CanvasPixels& pixels) override;
  void WallpaperSaved(const std::string& path, const Status& status) override;
  void RunCancelled(std::uint32_t wallpapersWritten) override;

 signals:
  // The size the run makes, after rounding: the window shows it in its size boxes.
  void sizeRounded(quint32 width, quint32 height);
  // The canvas is made: the run searches and draws from now on.
  void runStarted();
  // The run ended before its first wallpaper; |message| says why, in the window's words.
  void runFailed(const QString& message);
  // What the run is doing now, in the window's words.
  void progressChanged(const QString& text);
  // Picture |slot| of |slotCount| of wallpaper |wallpaper| of |wallpapers| is being drawn.
  void countsChanged(quint64 wallpaper, quint64 wallpapers, quint64 slot, quint64 slotCount);
  // The canvas of the wallpaper being drawn, scaled down (at most kPreviewWidth x
  // kPreviewHeight).
  void snapshotTaken(const QImage& image);
  // Wallpaper |serial| (from 0) is finished: |image| scaled down as a snapshot, and with
  // keepPixels its whole pixels (else null).
  void wallpaperComposed(quint32 serial, const QImage& image, const tilora::SharedPixels& pixels);
  // A wallpaper was written whole at |path| (the run's path, as UTF-8).
  void wallpaperWritten(const QString& path);
  // A wallpaper's save failed: nothing was written for it.
  void wallpaperNotWritten();
  // The run stopped on request after |wallpapersWritten| wallpapers.
  void runCancelled(quint32 wallpapersWritten);

 private:
  const bool keepPixels_ = false;
};

}  // namespace tilora
