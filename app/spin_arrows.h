// A spin: a small pair of up and down arrows that reports line-up and line-down scroll codes.
#pragma once

#include <QWidget>

class QToolButton;

namespace tilora {

// Two stacked arrow buttons, the upper one sending kScrollLineUp and the lower one
// kScrollLineDown through scrolled(); held down, an arrow repeats. Takes no keyboard focus, so
// the tab order passes it by.
class SpinArrows : public QWidget {
  Q_OBJECT

 public:
  explicit SpinArrows(QWidget* parent = nullptr);

  QToolButton* upArrow() const { return up_; }
  QToolButton* downArrow() const { return down_; }

 signals:
  void scrolled(int scrollCode);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace tilora
