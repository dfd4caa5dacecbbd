#include "DrawnOnce.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>
#include <cmath>
#include <optional>

namespace {

// Whether a sibling drawn before widget (below it) overlaps it.
bool Overlapped(const QWidget* widget) {
  for (const QObject* child : widget->parentWidget()->children()) {
    if (child == widget) return false;
    const auto* below = qobject_cast<const QWidget*>(child);
    if (below && !below->isWindow() && !below->isHidden() && below->geometry().intersects(widget->geometry()))
      return true;
  }
  return false;
}

// The colour widget's window fills its background with, when nothing else paints under
// widget: every widget in between is a bare QWidget that fills nothing, and no sibling
// below it or below those overlaps it (as a box's bottom line can the box under it).
std::optional<QColor> PlainBackdrop(const QWidget* widget) {
  if (!widget || widget->isWindow() || widget->autoFillBackground()) return std::nullopt;
  const QWidget* window = widget->window();
  if (Overlapped(widget)) return std::nullopt;
  for (const QWidget* between = widget->parentWidget(); between != window; between = between->parentWidget())
    if (between->metaObject() != &QWidget::staticMetaObject || between->autoFillBackground() ||
        between->testAttribute(Qt::WA_StyledBackground) || Overlapped(between))
      return std::nullopt;
  if (window->testAttribute(Qt::WA_NoSystemBackground) || window->testAttribute(Qt::WA_TranslucentBackground) ||
      window->testAttribute(Qt::WA_StyledBackground))
    return std::nullopt;
  const QBrush brush = window->palette().brush(window->backgroundRole());
  if (brush.style() != Qt::SolidPattern || !brush.color().isValid() || brush.color().alpha() != 255)
    return std::nullopt;
  return brush.color();
}

// The pixel format painter draws into, when it draws 1:1 into an image at whole pixels.
std::optional<QImage::Format> TargetFormat(const QPainter* painter) {
  QPaintEngine* engine = painter->paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return std::nullopt;
  const QTransform& at = painter->deviceTransform();
  if (at.type() > QTransform::TxTranslate || at.dx() != std::floor(at.dx()) || at.dy() != std::floor(at.dy()))
    return std::nullopt;
  if (painter->opacity() != 1 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
    return std::nullopt;
  const QPaintDevice* device = engine->paintDevice();
  if (!device || device->devicePixelRatio() != 1) return std::nullopt;
  if (device->devType() == QInternal::Image) return static_cast<const QImage*>(device)->format();
  return std::nullopt;
}

}  // namespace

void DrawOnce(QPainter* painter, const QWidget* widget, const QRect& area, const QString& key,
              const std::function<void(QPainter*)>& draw) {
  const std::optional<QColor> backdrop = PlainBackdrop(widget);
  const std::optional<QImage::Format> format = TargetFormat(painter);
  if (!backdrop || !format || area.isEmpty()) return draw(painter);
  const QString whole = key + QStringLiteral("|%1|%2|%3|%4|%5|%6")
                                  .arg(painter->font().key())
                                  .arg(backdrop->rgba())
                                  .arg(int(*format))
                                  .arg(int(painter->layoutDirection()))
                                  .arg(painter->pen().color().rgba())
                                  .arg(painter->brush().style() == Qt::NoBrush ? 0u : painter->brush().color().rgba());
  QPixmap copy;
  if (!QPixmapCache::find(whole, &copy)) {
    QImage image(area.size(), *format);
    image.fill(*backdrop);
    QPainter drawing(&image);
    // The state the widget's painter starts with, as draw may rely on it.
    drawing.setFont(painter->font());
    drawing.setPen(painter->pen());
    drawing.setBrush(painter->brush());
    drawing.setRenderHints(painter->renderHints());
    drawing.setLayoutDirection(painter->layoutDirection());
    drawing.translate(-area.topLeft());
    draw(&drawing);
    drawing.end();
    copy = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(whole, copy);
  }
  painter->drawPixmap(area.topLeft(), copy);
}
