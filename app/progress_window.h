// The progress window: what a run is doing, how far it has come, and its Cancel button.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

class QPoint;
class QRect;
class QSize;

namespace tilora {

// Where a window of |size| goes beside |owner| (a frame) inside |area| (the screen's free
// part): right of it, left, below or above, the first side with room; with none, the area's
// bottom-right corner.
QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& area);

// Lives as long as its owner, the main window; appears only during a run (ShowForRun to
// HideAfterRun): the progress line, a bar for the wallpaper of the run and one for the picture
// of the wallpaper, and a Cancel button. Embedded (Embed), it is a part of the main window's
// layout, over none of its settings; otherwise, and once the main window has been closed
// mid-run, a titled dialog owned by the main window, with no task bar entry of its own, placed
// beside the main window rather than over it.
// Its text outlives the window on screen, so a later run first shows the last text of the run
// before.
class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  // |owner| is the main window.
  explicit ProgressWindow(QWidget* owner);

  // Makes it a part of its owner's layout rather than a window of its own (the owner adds it to
  // a layout): it then shows inside the main window, never over it, until ShowFinishingNote.
  void Embed();
  // Shows the progress with the current text, the bars empty: in place when embedded, else
  // beside its owner (PlaceBeside).
  void ShowForRun();
  // Takes the window off the screen; the text is kept.
  void HideAfterRun();
  // Replaces the line shown, painting it at once when the window is on screen.
  void SetProgressText(const std::string& text);
  // Fills the bars: wallpaper |wallpaper| of |wallpapers|, picture |slot| of |slotCount| in it.
  void SetCounts(std::uint64_t wallpaper, std::uint64_t wallpapers, std::uint64_t slot,
                 std::uint64_t slotCount);
  // Says above the progress line, for the rest of the run, that the main window has been closed
  // and the run is finishing; the window grows to hold the note. An embedded progress becomes a
  // window of its own first, where the main window was.
  void ShowFinishingNote();

  const std::string& progressText() const { return progressText_; }
  QLabel* textControl() const { return text_; }
  QPushButton* cancelButton() const { return cancel_; }
  QProgressBar* wallpaperBar() const { return wallpaperBar_; }
  QProgressBar* pictureBar() const { return pictureBar_; }

 signals:
  // The user asked to stop the run: the Cancel button, or Esc. The button is then disabled and
  // the line says the run is being stopped, until the next ShowForRun.
  void cancelRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RequestCancel();
  // Shows the note, if any, and the progress line, and fits the window's height to them.
  void ShowText();

  bool embedded_ = false;
  std::string progressText_;
  QString note_;
  QLabel* text_;
  QProgressBar* wallpaperBar_;
  QProgressBar* pictureBar_;
  QPushButton* cancel_;
};

}  // namespace tilora
