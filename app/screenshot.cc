#include "app/screenshot.h"

#include <QFileInfo>
#include <QPixmap>

#include "app/about_dialog.h"
#include "app/main_window.h"
#include "app/texts.h"

namespace tilora {

bool SaveScreenshots(MainWindow* window, const QString& path) {
  const QFileInfo info(path);
  const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
  bool saved = window->grab().save(path, "PNG");

  AboutDialog about(window);
  about.show();
  saved = about.grab().save(stem + QStringLiteral("-about.png"), "PNG") && saved;
  about.hide();

  ProgressWindow& progress = window->progressWindow();
  progress.ShowForRun();
  progress.SetProgressText(texts::DrawingSlotText(3, 5, 40));
  progress.SetCounts(3, 5, 5, 40);
  saved = progress.grab().save(stem + QStringLiteral("-progress.png"), "PNG") && saved;
  // The main window during a run, the progress in it in place of the actions.
  const char* const actions[] = {"openWallpaperButton", "showInFolderButton",
                                 "setAsWallpaperButton", "previewButton", "saveButton"};
  for (const char* name : actions) window->findChild<QWidget*>(QLatin1String(name))->hide();
  saved = window->grab().save(stem + QStringLiteral("-running.png"), "PNG") && saved;
  for (const char* name : actions) window->findChild<QWidget*>(QLatin1String(name))->show();
  // Last, as the note stays: the progress window once the main window has been closed mid-run.
  progress.ShowFinishingNote();
  saved = progress.grab().save(stem + QStringLiteral("-finishing.png"), "PNG") && saved;
  progress.HideAfterRun();
  return saved;
}

}  // namespace tilora
