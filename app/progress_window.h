// The progress window: a small caption-less window with one line saying what a run is doing.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace tilora {

// Lives as long as its owner, the main window; appears only during a run (ShowForRun to
// HideAfterRun), with a Cancel button under the line. A tool window owned by the main window, so it has no task bar entry of its own.
// Its text outlives the window on screen, so a later run first shows the last text of the run
// before.
class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  // |owner| is the main window; the progress window sits at its top-left corner.
  explicit ProgressWindow(QWidget* owner);

  // Shows the window at the owner's top-left corner with the current text.
  void ShowForRun();
  // Takes the window off the screen; the text is kept.
  void HideAfterRun();
  // Replaces the line shown, painting it at once when the window is on screen.
  void SetProgressText(const std::string& text);
  // Says above the progress line, for the rest of the run, that the main window has been closed
  // and the run is finishing; the window grows to hold the note.
  void ShowFinishingNote();

  const std::string& progressText() const { return progressText_; }
  QLabel* textControl() const { return text_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  // The user asked to stop the run: the Cancel button, or Esc. The button is then disabled and
  // the line says the run is being stopped, until the next ShowForRun.
  void cancelRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RequestCancel();
  // Shows the note, if any, and the progress line, and fits the window's height to them.
  void ShowText();

  std::string progressText_;
  QString note_;
  QLabel* text_;
  QPushButton* cancel_;
};

}  // namespace tilora
