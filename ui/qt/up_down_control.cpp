/*
 * Paints two stacked arrow buttons and turns a left click or an Up or Down key into one call of
 * onStep. pressed_ links the mouse to the painting: a press sets it, a release clears it, and both
 * ask for a repaint.
 */
#include "ui/qt/up_down_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tarvos::qt {

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
  // Not visited by Tab, but it can hold the focus so that the arrow keys go on moving.
  setFocusPolicy(Qt::ClickFocus);
}

QSize UpDownControl::sizeHint() const { return QSize(16, 22); }

QRect UpDownControl::upRect() const { return QRect(0, 0, width(), height() / 2); }

// Takes what the halving leaves over, so an odd height has no gap: at 23 pixels the upper half
// gets 11 and this one 12.
QRect UpDownControl::downRect() const { return QRect(0, height() / 2, width(), height() - height() / 2); }

void UpDownControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const struct {
    QRect rect;
    int delta;
    QStyle::PrimitiveElement arrow;
  } halves[] = {{upRect(), -1, QStyle::PE_IndicatorArrowUp}, {downRect(), +1, QStyle::PE_IndicatorArrowDown}};
  for (const auto& half : halves) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = half.rect;
    // pressed_ uses the same -1 and +1 as delta, so at most one half is sunken, and 0 matches
    // neither.
    button.state |= (pressed_ == half.delta) ? QStyle::State_Sunken : QStyle::State_Raised;
    // initFrom copies the widget's focus state into both halves; it is cleared here because one
    // frame round the whole control shows it below.
    button.state &= ~QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);

    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = half.rect.adjusted(2, 2, -2, -2);
    style()->drawPrimitive(half.arrow, &arrow, &painter, this);
  }
  // The arrow keys act on the control while it has the focus: show where they go.
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void UpDownControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const int delta = upRect().contains(event->position().toPoint()) ? -1 : +1;
  pressed_ = delta;
  update();
  step(delta);
}

void UpDownControl::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = 0;
  update();
}

void UpDownControl::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      step(-1);
      break;
    case Qt::Key_Down:
      step(+1);
      break;
    default:
      // Other keys go on to the parent widget.
      event->ignore();
  }
}

void UpDownControl::step(int delta) {
  if (onStep) onStep(delta);
}

}  // namespace tarvos::qt
