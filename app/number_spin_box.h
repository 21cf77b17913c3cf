// A number box with its step arrows inside the field, as the desktop draws a spin box.
#pragma once

#include <QAbstractSpinBox>

class QLineEdit;

namespace tilora {

// A spin box around a line edit the window keeps: the window reads, clamps and writes the
// edit's text itself, so this box adds only the arrows, Up/Down/Page keys and the wheel, each
// step reported as stepped(1) or stepped(-1). It never rewrites the edit's text. |edit| becomes
// the box's child (Qt's parent ownership).
class NumberSpinBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  NumberSpinBox(QLineEdit* edit, QWidget* parent = nullptr);

  using QAbstractSpinBox::lineEdit;

  void stepBy(int steps) override;
  // Room for five digits besides the arrows.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // One step: |direction| is 1 for up, -1 for down.
  void stepped(int direction);

 protected:
  StepEnabled stepEnabled() const override;
};

}  // namespace tilora
