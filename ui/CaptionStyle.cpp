#include "CaptionStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "DrawnOnce.h"

namespace {

constexpr int kFrameTop = 6;     // the frame's top line, this far below the box's top
constexpr int kCaptionLeft = 6;  // the caption's place from the box's left
constexpr int kCaptionPad = 4;   // space either side of the caption's text
constexpr qreal kCornerRadius = 1;

// The name the style factory knows a style by; a proxy has none of its own.
QString FactoryName(const QStyle* style) {
  const auto* proxy = qobject_cast<const QProxyStyle*>(style);
  return proxy && proxy->baseStyle() ? FactoryName(proxy->baseStyle()) : style->name();
}

}  // namespace

CaptionStyle::CaptionStyle() : QProxyStyle(QStyleFactory::create(FactoryName(QApplication::style()))) {}

bool CaptionStyle::LeavesClear(const QWidget* box, const QRect& area) {
  const auto* group = qobject_cast<const QGroupBox*>(box);
  if (!group || group->isCheckable() || !dynamic_cast<const CaptionStyle*>(group->style())) return false;
  const int belowCaption = std::max(kFrameTop, group->fontMetrics().height()) + 1;
  return group->rect().adjusted(1, belowCaption, -1, -1).contains(area);
}

QRect CaptionStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                   const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || !box) return QProxyStyle::subControlRect(control, option, part, widget);
  const QRect whole = option->rect;
  switch (part) {
    case SC_GroupBoxFrame: return whole.adjusted(0, kFrameTop, 0, 0);
    case SC_GroupBoxLabel: {
      // Measured here only: laying out the text is most of what the box costs to set up.
      const int textWidth = box->fontMetrics.horizontalAdvance(box->text);
      return QRect(whole.left() + kCaptionLeft, whole.top(), textWidth + 2 * kCaptionPad, box->fontMetrics.height());
    }
    case SC_GroupBoxContents: return whole.adjusted(1, kFrameTop + 1, -1, -1);
    default: return QProxyStyle::subControlRect(control, option, part, widget);
  }
}

void CaptionStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || !box || !qobject_cast<const QGroupBox*>(widget))
    return QProxyStyle::drawComplexControl(control, option, painter, widget);
  const QPalette& colours = option->palette;
  CopyKey key("vorn-caption");
  key << baseStyle()->name() << option->rect.width() << option->rect.height() << colours.color(QPalette::Mid).rgba()
      << colours.color(QPalette::WindowText).rgba() << int(bool(option->state & State_Enabled)) << box->text;
  DrawOnce(painter, widget, option->rect, key, [&](QPainter* on) {
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    on->save();
    on->setClipRegion(QRegion(option->rect).subtracted(label));
    on->setRenderHint(QPainter::Antialiasing);
    on->setPen(QPen(colours.color(QPalette::Mid), 1));
    on->setBrush(Qt::NoBrush);
    // Through the middle of the edge pixels.
    on->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    on->restore();
    // Centred in its gap, so the text keeps the fraction of a pixel its width leaves over.
    drawItemText(on, label, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic, colours,
                 option->state & State_Enabled, box->text, QPalette::WindowText);
  });
}
