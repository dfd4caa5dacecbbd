#pragma once
// "Zoom…": the preview and the result side by side at 2x, 3x or 4x in a window of their
// own, resizable (scrolling when smaller than the views), showing every change as the
// main window's views do.
#include <QRect>
#include <QWidget>

#include "Surface.h"

class QComboBox;
class SurfaceImage;

class ZoomWindow : public QWidget {
  Q_OBJECT
 public:
  ZoomWindow(const Surface& preview, const Surface& result, QWidget* parent);
  // 2..4 screen pixels per view pixel (2 at first).
  int Factor() const { return factor_; }
  void SetFactor(int factor);
  // Repaints what changed, in view pixels (an empty rectangle: nothing there).
  void ShowChanges(const QRect& preview, const QRect& result);

 signals:
  // The pointer moved over the zoomed preview, at (x, y) in view pixels.
  void Hovered(int x, int y);

 protected:
  // Escape closes it, as it closes the dialogs.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  SurfaceImage* preview_;
  SurfaceImage* result_;
  QComboBox* factorBox_;
  int factor_ = 2;
};
