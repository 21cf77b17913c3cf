#include "app/progress_window.h"

#include <qdrawutil.h>

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "app/dialog_units.h"
#include "app/texts.h"

namespace tilora {

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint), text_(new QLabel(this)) {
  setObjectName(QStringLiteral("ProgressWindow"));
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPointSize(8);
  setFont(font);
  const DialogUnits units(font);
  setFixedSize(units.X(142), units.Y(22));
  text_->setObjectName(QStringLiteral("progressText"));
  text_->setGeometry(units.Rect(7, 7, 128, 8));
  text_->setText(QString::fromUtf8(texts::kProgressStart));
  setModal(false);
}

void ProgressWindow::ShowForRun() {
  // The line shows the last text set, which may be that of the run before.
  text_->setText(QString::fromStdString(progressText_));
  if (QWidget* owner = parentWidget()) move(owner->mapToGlobal(QPoint(0, 0)));
  show();
}

void ProgressWindow::HideAfterRun() { hide(); }

void ProgressWindow::SetProgressText(const std::string& text) {
  progressText_ = text;
  text_->setText(QString::fromStdString(progressText_));
  if (isVisible()) text_->repaint();
}

void ProgressWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The dialog frame a caption-less window keeps.
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}

// No key closes the window: it goes when the run ends.
void ProgressWindow::keyPressEvent(QKeyEvent* event) { event->accept(); }

void ProgressWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace tilora
