#include "DesktopStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include "Controls.h"

namespace {

// One of a style's standard icons, asked of the style the first time it is needed.
class LaterIcon : public QIconEngine {
 public:
  LaterIcon(QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  bool isNull() override { return Icon().isNull(); }
  QString key() const override { return QStringLiteral("LaterIcon"); }
  QIconEngine* clone() const override { return new LaterIcon(*this); }

 private:
  const QIcon& Icon() {
    if (!read_) {
      icon_ = (style_ ? style_.data() : QApplication::style())->standardIcon(which_);
      read_ = true;
    }
    return icon_;
  }

  QPointer<QStyle> style_;
  QStyle::StandardPixmap which_;
  bool read_ = false;
  QIcon icon_;
};

// Small enough that no fill within one reaches the engine's 96 spans, even an
// antialiased line, which is a span a pixel.
constexpr int kTile = 64;

// The widget's whole area in tiles, the same drawing clipped to each in turn. Only for
// drawing that clips within save and restore, or not at all, so each tile keeps its clip.
template <typename Draw>
void DrawInTiles(QPainter* painter, const QStyleOption* option, const QWidget* widget, const Draw& draw) {
  const QRect area = widget ? widget->rect() : option->rect;
  if (area.width() <= kTile && area.height() <= kTile) return draw();
  for (int y = area.top(); y <= area.bottom(); y += kTile)
    for (int x = area.left(); x <= area.right(); x += kTile) {
      painter->save();
      painter->setClipRect(QRect(x, y, kTile, kTile), Qt::IntersectClip);
      draw();
      painter->restore();
    }
}

class DesktopStyle : public QProxyStyle {
 public:
  // Scroll bars in tiles only in the plain style, whose drawing of them never sets a clip.
  DesktopStyle(const char* base, bool tileScrollBars)
      : QProxyStyle(QStyleFactory::create(QLatin1String(base))), tileScrollBars_(tileScrollBars) {}

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
      return QIcon(new LaterIcon(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
  }

  // Not the whole progress bar: its contents replace the clip as they fill the bar.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element != CE_ProgressBarGroove) return QProxyStyle::drawControl(element, option, painter, widget);
    DrawInTiles(painter, option, widget, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (control != CC_ScrollBar || !tileScrollBars_)
      return QProxyStyle::drawComplexControl(control, option, painter, widget);
    DrawInTiles(painter, option, widget, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
  }

 private:
  const bool tileScrollBars_;
};

}  // namespace

void UseDesktopStyle() {
  QApplication::setStyle(new DesktopStyle("Fusion", false));
  const QFont tips = QToolTip::font();
  QApplication::setFont(FormFont());  // clears every font set for a kind of widget
  QToolTip::setFont(tips);
}

QStyle* NewPlainStyle() { return new DesktopStyle("Windows", true); }
