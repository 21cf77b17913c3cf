// A spin: a small pair of up and down arrows that step a value up or down.
#pragma once

#include <QWidget>

class QToolButton;

namespace tilora {

// Two stacked arrow buttons: the upper one emits stepped(1), the lower one stepped(-1); held
// down, an arrow repeats. Takes no keyboard focus, so the tab order passes it by.
class SpinArrows : public QWidget {
  Q_OBJECT

 public:
  explicit SpinArrows(QWidget* parent = nullptr);

  QToolButton* upArrow() const { return up_; }
  QToolButton* downArrow() const { return down_; }

 signals:
  // One click of an arrow: |direction| is 1 for up, -1 for down.
  void stepped(int direction);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace tilora
