/*
 * Turns a run's reports into signals whose arguments own their data, because a queued slot may run
 * after the report has returned. Pictures are therefore copied or scaled into new images before
 * the emit, and failures and progress leave as finished texts. One drawing report feeds two
 * signals, the text and the counts.
 */
#include "app/run_bridge.h"

#include <new>

#include "app/texts.h"

namespace tilora {

namespace {

// A snapshot as an image of the window's own.
QImage ToImage(const SnapshotImage& snapshot) {
  if (snapshot.rgb.empty()) return QImage();
  // This constructor only wraps the snapshot's bytes, so copy() gives the image its own. The row
  // length is passed because the rows are packed: at width 5 a row takes 15 bytes, where QImage
  // would otherwise assume 16.
  return QImage(snapshot.rgb.data(), snapshot.width, snapshot.height, snapshot.width * 3,
                QImage::Format_RGB888)
      .copy();
}

}  // namespace

void RunBridge::CanvasSnapshot(const SnapshotImage& image) { emit snapshotTaken(ToImage(image)); }

void RunBridge::WallpaperComposed(std::uint32_t serial, const CanvasPixels& pixels) {
  SharedPixels kept;
  // A copy the memory cannot hold leaves the preview shown but not savable.
  if (keepPixels_) {
    try {
      kept = std::make_shared<const WallpaperPixels>(WallpaperPixels::CopyOf(pixels));
    } catch (const std::bad_alloc&) {
      kept.reset();
    }
  }
  emit wallpaperComposed(serial, ToImage(ScaleDownPixels(pixels, kPreviewWidth, kPreviewHeight)),
                         kept);
}

void RunBridge::SizeRounded(std::uint32_t width, std::uint32_t height) {
  emit sizeRounded(width, height);
}

void RunBridge::RunStarted() { emit runStarted(); }

void RunBridge::RunFailed(RunFailure failure, const RunFailureValues& values) {
  emit runFailed(QString::fromStdString(texts::RunFailureText(failure, values)));
}

void RunBridge::Searching(std::size_t filesFound) {
  emit progressChanged(QString::fromStdString(texts::SearchingText(filesFound)));
}

void RunBridge::DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                            std::uint64_t slotCount) {
  emit progressChanged(QString::fromStdString(texts::DrawingSlotText(wallpaper, slot, slotCount)));
  emit countsChanged(wallpaper, wallpapers, slot, slotCount);
}

void RunBridge::WallpaperSaved(const std::string& path, const Status& status) {
  // An ok status with an empty path is also reported as not written.
  if (status.ok() && !path.empty()) {
    emit wallpaperWritten(QString::fromStdString(path));
  } else {
    emit wallpaperNotWritten();
  }
}

void RunBridge::RunCancelled(std::uint32_t wallpapersWritten) {
  emit runCancelled(wallpapersWritten);
}

}  // namespace tilora
