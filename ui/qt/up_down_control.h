#pragma once
// A small control with two stacked arrows. A click on an arrow, or the Up or Down key while the
// control has the focus, proposes a step: -1 for up, +1 for down. It keeps no position of its own.
#include <QWidget>

#include <functional>

namespace tarvos::qt {

class UpDownControl final : public QWidget {
public:
  explicit UpDownControl(QWidget* parent);

  std::function<void(int delta)> onStep;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QRect upRect() const;
  QRect downRect() const;
  void step(int delta);

  int pressed_ = 0;  // the arrow held down: -1 up, +1 down, 0 none
};

}  // namespace tarvos::qt
