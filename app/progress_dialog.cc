#include "app/progress_dialog.h"

#include <qdrawutil.h>

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "app/dialog_units.h"
#include "app/texts.h"

namespace tilora {

CProgressDialog::CProgressDialog(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint), text_(new QLabel(this)) {
  setObjectName(QStringLiteral("CProgressDialog"));
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPointSize(8);
  setFont(font);
  const DialogUnits units(font);
  setFixedSize(units.X(142), units.Y(22));
  text_->setObjectName(QString::number(1040));
  text_->setGeometry(units.Rect(7, 7, 128, 8));
  text_->setText(QString::fromUtf8(texts::kProgressStart));
  setModal(false);
}

void CProgressDialog::Create() {
  // As the window is made, its field is written into the text: the last text, not the template's.
  text_->setText(QString::fromStdString(progressText_));
  if (QWidget* owner = parentWidget()) move(owner->mapToGlobal(QPoint(0, 0)));
  show();
}

void CProgressDialog::DestroyWindow() { hide(); }

void CProgressDialog::SetProgressText(const std::string& text) {
  progressText_ = text;
  text_->setText(QString::fromStdString(progressText_));
  if (isVisible()) text_->repaint();
}

void CProgressDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The dialog frame a caption-less window keeps.
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}

// No key closes the window: it goes when the run ends.
void CProgressDialog::keyPressEvent(QKeyEvent* event) { event->accept(); }

void CProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace tilora
