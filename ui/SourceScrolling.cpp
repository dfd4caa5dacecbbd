/*
 * Turns the wheel and left-button drags over a view into scroll bar values, consuming wheel events
 * but passing mouse events on, so the view still handles them itself.
 */
#include "SourceScrolling.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

SourceScrolling::SourceScrolling(QWidget* view, QScrollBar* horizontal, QScrollBar* vertical)
    : QObject(view), view_(view), horizontal_(horizontal), vertical_(vertical) {
  view->installEventFilter(this);
}

bool SourceScrolling::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      QPoint turned = wheel->angleDelta();  // 120 a notch; up and left are positive
      // Some platforms already deliver Shift+wheel as a sideways turn, so only a purely vertical
      // one is swapped.
      if (wheel->modifiers() & Qt::ShiftModifier && turned.x() == 0) turned = QPoint(turned.y(), 0);
      // Wheel up shows more of the top: towards 0, the bars' maximum.
      wheel_ += turned * (QApplication::wheelScrollLines() * kLine);
      // With 3 lines a notch, one notch is 120 * 24 / 120 = 24 pixels; a turn of 2 gives 48, no
      // pixel yet, and is kept in wheel_ for the next event.
      const QPoint step(wheel_.x() / 120, wheel_.y() / 120);
      wheel_ -= step * 120;
      if (step.x()) horizontal_->setValue(horizontal_->value() + step.x());
      if (step.y()) vertical_->setValue(vertical_->value() + step.y());
      event->accept();
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      panning_ = true;
      panStart_ = mouse->position().toPoint();
      // Each move is reckoned from the start of the drag, so nothing is lost when a bar stops at
      // its end: dragging back brings the picture under the pointer again.
      offsetStart_ = QPoint(horizontal_->value(), vertical_->value());
      view_->setCursor(Qt::ClosedHandCursor);
      return false;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!panning_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      // The picture follows the pointer: moved right, it shows more of the left.
      const QPoint offset = offsetStart_ + mouse->position().toPoint() - panStart_;
      horizontal_->setValue(offset.x());
      vertical_->setValue(offset.y());
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && panning_) {
        panning_ = false;
        view_->unsetCursor();
      }
      return false;
    default: return false;
  }
}
