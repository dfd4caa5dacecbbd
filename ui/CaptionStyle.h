#pragma once
// Group boxes drawn with their caption on the frame's top line, in the window's own style
// otherwise: children placed 16 pixels down lie inside the frame even in a shallow box.
#include <QProxyStyle>

// The application's style, with group boxes framed in a thin rounded line whose caption
// interrupts it 6 pixels in from the left. The widget that owns it sets it on its boxes.
// A box on its window's plain background is drawn once a run and copied after.
class CaptionStyle : public QProxyStyle {
 public:
  CaptionStyle();
  // Whether box, a group box drawn in this style, leaves area (in its coordinates) as the
  // background under it was: inside its frame and below its caption it paints nothing.
  static bool LeavesClear(const QWidget* box, const QRect& area);
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override;
};
