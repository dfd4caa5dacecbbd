#pragma once
// The source view moves the picture as its scroll bars do: the mouse wheel scrolls it
// (Shift+wheel, or a sideways wheel, horizontally) and dragging it with the left button
// pans the picture under the pointer. Both only set the bars' positions, so the bars'
// own change events do the scrolling.
#include <QObject>
#include <QPoint>

class QScrollBar;
class QWidget;

class SourceScrolling : public QObject {
 public:
  // Watches view (its child from now on); horizontal and vertical hold the picture's offset,
  // from their minimum (negative) to 0 at its top-left corner.
  SourceScrolling(QWidget* view, QScrollBar* horizontal, QScrollBar* vertical);
  bool eventFilter(QObject* watched, QEvent* event) override;

  // View pixels a wheel line moves: a character's height, the width of one of its cells.
  static constexpr int kLine = 8;

 private:
  QWidget* view_;
  QScrollBar* horizontal_;
  QScrollBar* vertical_;
  QPoint wheel_;  // what a fine-stepping wheel turned short of a whole pixel, in 1/120 pixels
  bool panning_ = false;
  QPoint panStart_;     // where the drag began, in view pixels
  QPoint offsetStart_;  // the bars' positions then
};
