#include "app/number_spin_box.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <cstdlib>

namespace tilora {

NumberSpinBox::NumberSpinBox(QLineEdit* edit, QWidget* parent) : QAbstractSpinBox(parent) {
  setLineEdit(edit);
  setAlignment(edit->alignment());
  // The window's handlers run on every keystroke; the box takes no value of its own.
  setKeyboardTracking(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void NumberSpinBox::stepBy(int steps) {
  const int direction = steps < 0 ? -1 : 1;
  for (int i = 0; i < std::abs(steps); ++i) emit stepped(direction);
}

QSize NumberSpinBox::sizeHint() const {
  ensurePolished();
  const int width = fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 2;
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                   QSize(width, lineEdit()->sizeHint().height()), this);
}

QAbstractSpinBox::StepEnabled NumberSpinBox::stepEnabled() const {
  if (!isEnabled() || isReadOnly()) return StepNone;
  // The window's clamps hold the value at either end of its range.
  return StepUpEnabled | StepDownEnabled;
}

}  // namespace tilora
