#include "app/run_bridge.h"

#include "app/texts.h"

namespace tilora {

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

void RunBridge::DrawingSlot(std::uint64_t wallpaper, std::uint64_t, std::uint64_t slot,
                            std::uint64_t slotCount) {
  emit progressChanged(QString::fromStdString(texts::DrawingSlotText(wallpaper, slot, slotCount)));
}

void RunBridge::WallpaperSaved(const std::string& path, const Status& status) {
  if (status.ok() && !path.empty()) emit wallpaperWritten(QString::fromStdString(path));
}

void RunBridge::RunCancelled(std::uint32_t wallpapersWritten) {
  emit runCancelled(wallpapersWritten);
}

}  // namespace tilora
