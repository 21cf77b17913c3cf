#include "app/screenshot.h"

#include <QFileInfo>
#include <QPixmap>

#include "app/about_dlg.h"
#include "app/texts.h"
#include "app/tilora_dlg.h"

namespace tilora {

bool SaveScreenshots(CTiloraDlg* window, const QString& path) {
  const QFileInfo info(path);
  const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
  bool saved = window->grab().save(path, "PNG");

  CAboutDlg about(window);
  about.show();
  saved = about.grab().save(stem + QStringLiteral("-about.png"), "PNG") && saved;
  about.hide();

  CProgressDialog& progress = window->progressDialog();
  progress.Create();
  progress.SetProgressText(texts::DrawingSlotText(3, 5, 40));
  saved = progress.grab().save(stem + QStringLiteral("-progress.png"), "PNG") && saved;
  progress.DestroyWindow();
  return saved;
}

}  // namespace tilora
