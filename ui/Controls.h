#pragma once
// The two controls Qt has no direct counterpart for: a picture control that shows an
// engine surface 1:1, and a bare up-down spinner bound to a separate edit field.
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QWidget>
#include <functional>

#include "Surface.h"

class QFont;
class QPainter;
class QLineEdit;
class QStatusBar;
class QToolButton;

// The forms' font: a condensed sans-serif at 11 pixels, whose widths fit the captions
// into their controls.
QFont FormFont();

// Shows a surface by wrapping its memory (no copy), each surface pixel as scale x scale
// screen pixels; until the surface is first written only the parent's background shows.
// Reports the left button's press, drag, release and double-click, moves, and the context
// menu asked for, all in surface pixels; keys only when it takes the focus.
class SurfaceImage : public QWidget {
  Q_OBJECT
 public:
  SurfaceImage(const Surface& surface, QWidget* parent, int scale = 1);
  // 1..8; the control takes the surface's size times scale.
  void SetScale(int scale);
  // Repaints the part of the control showing this rectangle of the surface: later, with
  // the rest of what changed, or at once (for a small change that follows the pointer).
  void UpdateArea(const QRect& surfaceArea, bool now = false);
  // Drawn over the surface at each paint, in surface pixels (the painter is scaled).
  void SetOverlay(std::function<void(QPainter&)> overlay);

 signals:
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void MouseMove(int x, int y);  // with or without a button held
  void Dragged(int x, int y);    // moved with the left button held
  void DoubleClicked(int x, int y);
  // The right button or the menu key; from the keyboard, at (-1, -1).
  void ContextMenu(int x, int y);
  void KeyPressed(int key);
  void Left();  // the pointer has left the control

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPoint SurfacePoint(const QPointF& at) const;

  const Surface& surface_;
  int scale_ = 1;
  std::function<void(QPainter&)> overlay_;
};

// A fixed picture (the banner, the logo), drawn once.
class PictureImage : public QWidget {
 public:
  PictureImage(QImage picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage picture_;
};

// Up and down arrows stepping a position within 0..Maximum() without wrapping. Bound to
// an edit field: a step writes the position into the field, and text typed into the
// field that reads as a number moves the position (clamped into range).
class UpDown : public QWidget {
  Q_OBJECT
 public:
  UpDown(int minimum, int maximum, QWidget* parent);
  void SetAssociate(QLineEdit* edit);
  int Position() const { return position_; }
  // Shows position (clamped) in the spinner and its field without a change event.
  void ShowPosition(int position);

 signals:
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void Step(int delta);

  int minimum_;
  int maximum_;
  int position_;
  QLineEdit* associate_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
};

// measure(), kept under what it measures (a label's width, a line's height) and the font and
// text that alone decide it: such a size is worked out once a run, since laying the text out
// costs more than making the widget it is for.
int MeasureOnce(const char* what, const QFont& font, const QString& text, const std::function<int()>& measure);

// A label of plain text painted, once its look came up twice, from a copy of the whole
// label (DrawnOnce.h): laying its text out costs more than the rest of its paint. In a
// group box, the box's look is part of the copy's (the label may lie over its frame line).
class CopiedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A menu bar that lays its items out once a window rather than three times: its sizes are
// worked out once a run for its font, style, items and size (Qt lays every item's text out
// again to answer them, at whatever size the bar has then), and showing it lays the items
// out again only when something changed since its last resize did.
class MeasuredMenuBar : public QMenuBar {
 public:
  using QMenuBar::QMenuBar;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  // Painted from a copy of the whole bar where one came out the same (DrawnOnce.h).
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void actionEvent(QActionEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What the sizes depend on; empty when an item has an icon (not measured once).
  const QString& ItemsKey() const;
  // measure(), measured once for what, the items and the bar's and its parent's sizes.
  int Measured(const char* what, const std::function<int()>& measure) const;

  mutable QString itemsKey_;  // empty: to be made again
  mutable QSize laidOut_;     // the size the items were last laid out for; invalid: none
};

// A status line's text in the bar, one line that clips. The label sits alone in a holder of
// its own size, outside any layout, so a new text repaints the label alone: a label in the
// bar's layout has the whole bar, and the window behind it, painted again with each text.
QLabel* AddStatusText(QStatusBar* bar);
