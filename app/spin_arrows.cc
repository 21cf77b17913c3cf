/*
 * Builds the two arrow buttons as children of the widget, turns their clicks into the one stepped
 * signal, and divides the widget's height between them at each resize.
 */
#include "app/spin_arrows.h"

#include <QToolButton>

namespace tilora {

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType type, const char* name) {
  auto* arrow = new QToolButton(parent);
  arrow->setObjectName(QString::fromLatin1(name));
  arrow->setArrowType(type);
  arrow->setAutoRepeat(true);
  // A click leaves the focus where it was, so stepping doesn't end the editing of a box.
  arrow->setFocusPolicy(Qt::NoFocus);
  arrow->setAutoRaise(false);
  return arrow;
}

}  // namespace

SpinArrows::SpinArrows(QWidget* parent)
    : QWidget(parent),
      up_(MakeArrow(this, Qt::UpArrow, "up")),
      down_(MakeArrow(this, Qt::DownArrow, "down")) {
  setFocusPolicy(Qt::NoFocus);
  connect(up_, &QToolButton::clicked, this, [this] { emit stepped(1); });
  connect(down_, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

void SpinArrows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // An odd pixel goes to the lower arrow: a height of 21 gives 10 and 11.
  const int upperHeight = height() / 2;
  up_->setGeometry(0, 0, width(), upperHeight);
  down_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}

}  // namespace tilora
