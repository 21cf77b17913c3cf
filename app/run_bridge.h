// The window's side of a run: a RunObserver, called on the run's thread, that turns each report
// into a signal, delivered to the window's thread through queued connections.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

#include "generate/run.h"

namespace tilora {

// Lives on the window's thread; its RunObserver methods are called on the run's and only emit.
// The texts are made here, in the window's words (app/texts.h); paths stay UTF-8 bytes as the
// run gives them, as QString for the signal.
class RunBridge : public QObject, public RunObserver {
  Q_OBJECT

 public:
  using QObject::QObject;

  void SizeRounded(std::uint32_t width, std::uint32_t height) override;
  void RunStarted() override;
  void RunFailed(RunFailure failure, const RunFailureValues& values) override;
  void Searching(std::size_t filesFound) override;
  void DrawingSlot(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                   std::uint64_t slotCount) override;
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
  // A wallpaper was written whole at |path| (the run's path, as UTF-8).
  void wallpaperWritten(const QString& path);
  // The run stopped on request after |wallpapersWritten| wallpapers.
  void runCancelled(quint32 wallpapersWritten);
};

}  // namespace tilora
