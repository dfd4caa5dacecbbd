#include "DesktopStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QIconEngine>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <initializer_list>

#include "DrawnOnce.h"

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

// Narrow enough that no fill within one reaches the engine's 96 spans: a rectangle is a
// span a row, an antialiased line a span a pixel.
constexpr int kStrip = 64;

// The widget's whole area in columns, the same drawing clipped to each in turn. Only for
// drawing that clips within save and restore, or not at all, so each column keeps its clip.
template <typename Draw>
void DrawInColumns(QPainter* painter, const QStyleOption* option, const QWidget* widget, const Draw& draw) {
  const QRect area = widget ? widget->rect() : option->rect;
  if (area.width() <= kStrip) return draw();
  for (int x = area.left(); x <= area.right(); x += kStrip) {
    painter->save();
    painter->setClipRect(QRect(x, area.top(), kStrip, area.height()), Qt::IntersectClip);
    draw();
    painter->restore();
  }
}

class DesktopStyle : public QProxyStyle {
 public:
  // Scroll bar pages in bands only in the plain style, whose pages are plain patterned fills.
  DesktopStyle(const char* base, bool bandScrollPages)
      : QProxyStyle(QStyleFactory::create(QLatin1String(base))), base_(base), bandScrollPages_(bandScrollPages) {}

  // The thumb follows the pointer however far from the bar it strays, as in every other
  // style of the desktop; the plain one would snap it back 60 pixels away.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_MaximumDragDistance) return -1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
      return QIcon(new LaterIcon(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto base = [&](const QStyleOption* part) { QProxyStyle::drawControl(element, part, painter, widget); };
    const auto drawOnce = [&](CopyKey& key) {
      DrawOnce(painter, widget, option->rect, key << *option,
               [&](QPainter* on) { QProxyStyle::drawControl(element, option, on, widget); });
    };
    // Buttons, radio buttons and check boxes, in each look they take (pressed, focused, ...).
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button && ((element == CE_PushButton && qobject_cast<const QPushButton*>(widget)) ||
                   (element == CE_RadioButton && qobject_cast<const QRadioButton*>(widget)) ||
                   (element == CE_CheckBox && qobject_cast<const QCheckBox*>(widget)))) {
      CopyKey key = Key("vorn-button");
      key << int(element) << int(button->features) << button->icon.cacheKey() << button->iconSize.width()
          << button->iconSize.height() << button->text;
      return drawOnce(key);
    }
    // The menu bar's items, and the bar beside them.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && (element == CE_MenuBarItem || element == CE_MenuBarEmptyArea) &&
        qobject_cast<const QMenuBar*>(widget)) {
      CopyKey key = Key("vorn-menu-bar");
      key << int(element) << int(item->menuItemType) << int(item->checkType) << int(item->checked)
          << item->icon.cacheKey() << item->maxIconWidth << proxy()->styleHint(SH_UnderlineShortcut, option, widget)
          << item->text;
      return drawOnce(key);
    }
    // The groove only, not the whole bar: its contents replace the clip as they fill it.
    if (element == CE_ProgressBarGroove && qobject_cast<const QProgressBar*>(widget)) {
      CopyKey key = Key("vorn-groove");
      return DrawOnce(painter, widget, option->rect, key << *option, [&](QPainter* on) {
        DrawInColumns(on, option, widget, [&] { QProxyStyle::drawControl(element, option, on, widget); });
      });
    }
    // The views' sunken panels.
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element == CE_ShapedFrame && frame && frame->frameShape == QFrame::Panel &&
        qobject_cast<const QFrame*>(widget) && option->rect == widget->rect()) {
      CopyKey key = Key("vorn-panel");
      key << frame->lineWidth << frame->midLineWidth;
      return drawOnce(key);
    }
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // A page, and the slider of a bar with nowhere to scroll, is a patterned rectangle;
    // bands of it fill the same pixels.
    const bool patterned = element == CE_ScrollBarAddPage || element == CE_ScrollBarSubPage ||
                           (element == CE_ScrollBarSlider && !(option->state & State_Enabled));
    if (!bandScrollPages_ || !patterned || !bar || bar->rect.height() <= kStrip) return base(option);
    QStyleOptionSlider band = *bar;
    for (int y = bar->rect.top(); y <= bar->rect.bottom(); y += kStrip) {
      band.rect = QRect(bar->rect.left(), y, bar->rect.width(), std::min(kStrip, bar->rect.bottom() + 1 - y));
      base(&band);
    }
  }

  // A scroll bar with nowhere to scroll, as the views' are until a picture is opened.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || bar->minimum != bar->maximum || !qobject_cast<const QScrollBar*>(widget))
      return QProxyStyle::drawComplexControl(control, option, painter, widget);
    CopyKey key = Key("vorn-scroll-bar");
    key << int(bar->orientation) << bar->minimum << bar->sliderPosition << bar->pageStep << int(bar->upsideDown)
        << int(bar->subControls) << int(bar->activeSubControls) << int(bandScrollPages_) << *option;
    DrawOnce(painter, widget, option->rect, key,
             [&](QPainter* on) { QProxyStyle::drawComplexControl(control, option, on, widget); });
  }

  // A line edit's panel, before its text is drawn over it.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* panel = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || !panel || !qobject_cast<const QLineEdit*>(widget))
      return QProxyStyle::drawPrimitive(element, option, painter, widget);
    CopyKey key = Key("vorn-line-edit");
    key << panel->lineWidth << panel->midLineWidth << int(panel->features) << *option;
    DrawOnce(painter, widget, option->rect, key,
             [&](QPainter* on) { QProxyStyle::drawPrimitive(element, option, on, widget); });
  }

 private:
  // A copy's key, naming the style that draws it: the plain style's copies are not Fusion's.
  CopyKey Key(const char* part) const {
    CopyKey key(part);
    key << QString::fromLatin1(base_);
    return key;
  }

  const char* const base_;
  const bool bandScrollPages_;
};

}  // namespace

void UseDesktopStyle() { QApplication::setStyle(new DesktopStyle("Fusion", false)); }

QStyle* NewPlainStyle() { return new DesktopStyle("Windows", true); }
