#include "DrawnOnce.h"

#include <QHash>
#include <QList>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QStyleOption>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "CaptionStyle.h"

namespace {

// What lies under a widget drawn on its window's plain background: the background's colour
// and the parts of the widget that widgets below it paint over (a box's bottom line over
// the top of the box under it), where a copy would miss what they paint.
struct Backdrop {
  QColor colour;
  QRegion covered;  // in the widget's coordinates
};

// Whether between, a widget that widget lies in, paints nothing under area (in window
// coordinates): a bare QWidget that fills nothing, or a group box that leaves it clear.
bool PaintsNothingUnder(const QWidget* between, const QRect& area) {
  if (between->autoFillBackground() || between->testAttribute(Qt::WA_StyledBackground)) return false;
  if (between->metaObject() == &QWidget::staticMetaObject) return true;
  return CaptionStyle::LeavesClear(between, area.translated(-between->mapTo(between->window(), QPoint())));
}

// Where the siblings below level (those drawn before it) overlap area, in window coordinates.
QRegion CoveredBelow(const QWidget* level, const QRect& area) {
  const QWidget* parent = level->parentWidget();
  const QPoint origin = parent->mapTo(parent->window(), QPoint());
  QRegion covered;
  // Siblings come in the order they are drawn: the ones before level lie below it.
  for (const QObject* child : parent->children()) {
    if (child == level) break;
    const auto* below = qobject_cast<const QWidget*>(child);
    if (!below || below->isWindow() || below->isHidden()) continue;
    const QRect overlap = below->geometry().translated(origin) & area;
    if (!overlap.isEmpty()) covered += overlap;
  }
  return covered;
}

// The window's background under widget, when nothing between the two paints there.
std::optional<Backdrop> PlainBackdrop(const QWidget* widget) {
  if (!widget || widget->isWindow() || widget->autoFillBackground()) return std::nullopt;
  const QWidget* window = widget->window();
  if (window->testAttribute(Qt::WA_NoSystemBackground) || window->testAttribute(Qt::WA_TranslucentBackground) ||
      window->testAttribute(Qt::WA_StyledBackground))
    return std::nullopt;
  const QBrush brush = window->palette().brush(window->backgroundRole());
  if (brush.style() != Qt::SolidPattern || !brush.color().isValid() || brush.color().alpha() != 255)
    return std::nullopt;
  const QPoint at = widget->mapTo(window, QPoint());
  const QRect area(at, widget->size());  // in window coordinates
  Backdrop under{brush.color(), {}};
  for (const QWidget* level = widget; level != window; level = level->parentWidget()) {
    const QWidget* parent = level->parentWidget();
    if (parent != window && !PaintsNothingUnder(parent, area)) return std::nullopt;
    under.covered += CoveredBelow(level, area).translated(-at);
  }
  return under;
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

// draw's pixels over area, on an image of format filled with colour, drawn as painter
// would draw them (the state a widget's painter starts with, as draw may rely on it).
QImage DrawnOver(const QColor& colour, QImage::Format format, const QPainter* painter, const QRect& area,
                 const std::function<void(QPainter*)>& draw) {
  QImage image(area.size(), format);
  image.fill(colour);
  QPainter drawing(&image);
  drawing.setFont(painter->font());
  drawing.setPen(painter->pen());
  drawing.setBrush(painter->brush());
  drawing.setRenderHints(painter->renderHints());
  drawing.setLayoutDirection(painter->layoutDirection());
  drawing.setBackground(painter->background());
  drawing.setBackgroundMode(painter->backgroundMode());
  drawing.setBrushOrigin(painter->brushOrigin());
  drawing.translate(-area.topLeft());
  draw(&drawing);
  drawing.end();
  return image;
}

// Whether draw leaves every pixel of covered (in area's coordinates) as it was, so a copy
// can leave them to the widgets below: drawn over black and over white they keep both,
// which the least coverage at all would change. Kept for each copy and covered region.
bool LeavesAlone(const QString& copyKey, const QRegion& covered, QImage::Format format, const QPainter* painter,
                 const QRect& area, const std::function<void(QPainter*)>& draw) {
  static QHash<QString, bool> known;
  CopyKey key("vorn-left-alone");
  key << copyKey;
  for (const QRect& part : covered) key << part.x() << part.y() << part.width() << part.height();
  if (const auto found = known.constFind(key.Text()); found != known.cend()) return *found;
  const QImage overBlack = DrawnOver(Qt::black, format, painter, area, draw);
  const QImage overWhite = DrawnOver(Qt::white, format, painter, area, draw);
  const QRgb black = QColor(Qt::black).rgba(), white = QColor(Qt::white).rgba();
  bool alone = true;
  for (const QRect& part : covered)
    for (int y = part.top(); alone && y <= part.bottom(); ++y)
      for (int x = part.left(); alone && x <= part.right(); ++x)
        alone = overBlack.pixel(x, y) == black && overWhite.pixel(x, y) == white;
  if (known.size() >= 256) known.clear();
  return known[key.Text()] = alone;
}

// The copy's parts at, in tiles: Qt's raster engine hands a copy of 96 spans or more to
// worker threads and waits for them, which costs more than the copy (a clipped copy, such as
// the menu bar's beside its items, can make a span of each run of pixels in a row).
// Unclipped, each row is one span, so a tile takes the whole width: a window's copies
// then take less than half as many calls, each of which costs more than its pixels.
void Blit(QPainter* painter, const QPoint& at, const QPixmap& copy, const QList<QRect>& parts) {
  constexpr int kTile = 64;
  const bool clipped = painter->hasClipping();
  for (const QRect& part : parts)
    for (int y = part.top(); y <= part.bottom(); y += kTile)
      for (int x = part.left(); x <= part.right(); x += clipped ? kTile : part.width()) {
        const QRect tile(x, y, clipped ? std::min(kTile, part.right() + 1 - x) : part.width(),
                         std::min(kTile, part.bottom() + 1 - y));
        painter->drawPixmap(at + tile.topLeft(), copy, tile);
      }
}

void Blit(QPainter* painter, const QPoint& at, const QPixmap& copy) { Blit(painter, at, copy, {copy.rect()}); }

// Where a copy drawn over colour is not colour, when that is a few rectangles of less than
// half of it (a sunken panel's edges around the view it holds): only those need copying
// where the window's own background was painted under the widget first. Otherwise nothing.
std::optional<QList<QRect>> FewDrawnParts(const QImage& image, const QColor& colour) {
  constexpr int kMostParts = 4;
  const int bytes = image.depth() / 8;
  if (image.depth() % 8 != 0 || bytes == 0) return std::nullopt;
  QImage plain(1, 1, image.format());
  plain.fill(colour);
  const uchar* background = plain.constBits();
  QList<QRect> parts;  // rows with the same runs as the row above extend its rectangles
  qsizetype above = 0;  // where the rectangles the row above ends start in parts
  qint64 area = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    auto isDrawn = [&](int x) { return std::memcmp(row + x * bytes, background, bytes) != 0; };
    QList<QRect> runs;
    for (int x = 0; x < image.width(); ++x) {
      if (!isDrawn(x)) continue;
      int end = x + 1;
      while (end < image.width() && isDrawn(end)) ++end;
      runs.append(QRect(x, y, end - x, 1));
      area += end - x;
      x = end;
    }
    const qsizetype count = parts.size() - above;
    bool same = count == runs.size() && y > 0 && parts.size() > 0 && parts.back().bottom() == y - 1;
    for (qsizetype i = 0; same && i < runs.size(); ++i)
      same = parts[above + i].left() == runs[i].left() && parts[above + i].right() == runs[i].right();
    if (same) {
      for (qsizetype i = above; i < parts.size(); ++i) parts[i].setBottom(y);
      continue;
    }
    above = parts.size();
    parts.append(runs);
    if (parts.size() > kMostParts) return std::nullopt;
  }
  if (2 * area > qint64(image.width()) * image.height()) return std::nullopt;
  return parts;
}

// Whether the widget's window paints its background under the widget before the widget
// paints: not under a widget (or one it lies in) that paints all of itself.
bool BackgroundPaintedUnder(const QWidget* widget) {
  for (const QWidget* level = widget; level && !level->isWindow(); level = level->parentWidget())
    if (level->testAttribute(Qt::WA_OpaquePaintEvent) || level->testAttribute(Qt::WA_NoSystemBackground)) return false;
  return true;
}

// The painter's font's key: QFont::key() takes longer to make than the rest of a key.
const QString& FontKey(const QFont& font) {
  static QFont lastFont;
  static QString lastFontKey = lastFont.key();
  if (!(font == lastFont)) {
    lastFont = font;
    lastFontKey = lastFont.key();
  }
  return lastFontKey;
}

// Whether key was seen before: a run that draws a part once (the program's window at its
// start) gains nothing from a copy and would pay for making it.
bool SeenBefore(const QString& key) {
  static QSet<QString> seen;
  if (seen.contains(key)) return true;
  if (seen.size() >= 1024) seen.clear();
  seen.insert(key);
  return false;
}

}  // namespace

// Every colour a control may be drawn in.
static const std::initializer_list<QPalette::ColorRole> kEveryColour = {
    QPalette::Window, QPalette::WindowText, QPalette::Base,      QPalette::AlternateBase,   QPalette::Text,
    QPalette::Button, QPalette::ButtonText, QPalette::Light,     QPalette::Midlight,        QPalette::Mid,
    QPalette::Dark,   QPalette::Shadow,     QPalette::Highlight, QPalette::HighlightedText, QPalette::BrightText};

// What a part's look depends on in its option: its size, state and the colours it is drawn in.
CopyKey& operator<<(CopyKey& key, const QStyleOption& option) {
  key << option.rect.width() << option.rect.height() << int(option.state) << int(option.direction);
  for (const QPalette::ColorRole role : kEveryColour) key << option.palette.color(role).rgba();
  return key;
}


void DrawOnce(QPainter* painter, const QWidget* widget, const QRect& area, CopyKey key,
              const std::function<void(QPainter*)>& draw) {
  const std::optional<QImage::Format> format = TargetFormat(painter);
  const std::optional<Backdrop> backdrop = format ? PlainBackdrop(widget) : std::nullopt;
  if (!backdrop || area.isEmpty()) return draw(painter);
  key << backdrop->colour.rgba() << int(*format) << int(painter->layoutDirection()) << painter->pen().color().rgba()
      << (painter->brush().style() == Qt::NoBrush ? 0u : painter->brush().color().rgba()) << FontKey(painter->font());
  const QString& whole = key.Text();
  static QHash<QString, QList<QRect>> fewParts;  // FewDrawnParts of the copies that have them
  QPixmap copy;
  if (!QPixmapCache::find(whole, &copy)) {
    if (!SeenBefore(whole)) return draw(painter);  // drawn in place the first time
    // In the target's own format, which a copy with no translucent pixel would not keep.
    const QImage image = DrawnOver(backdrop->colour, *format, painter, area, draw);
    if (fewParts.size() >= 256) fewParts.clear();
    if (const auto parts = FewDrawnParts(image, backdrop->colour))
      fewParts.insert(whole, *parts);
    else
      fewParts.remove(whole);
    copy = QPixmap::fromImage(image, Qt::NoFormatConversion);
    QPixmapCache::insert(whole, copy);
  }
  const auto parts = fewParts.constFind(whole);
  const QList<QRect> blitted =
      parts != fewParts.cend() && BackgroundPaintedUnder(widget) ? *parts : QList<QRect>{copy.rect()};
  const QRegion& covered = backdrop->covered;
  if (covered.isEmpty()) return Blit(painter, area.topLeft(), copy, blitted);
  painter->save();
  // Where widgets below paint, drawn in place unless the part leaves those pixels alone;
  // the copy everywhere else.
  const QRegion inCopy = covered.translated(-area.topLeft()) & QRect(QPoint(), area.size());
  if (!LeavesAlone(whole, inCopy, *format, painter, area, draw)) {
    painter->setClipRegion(covered, Qt::IntersectClip);
    draw(painter);
    painter->restore();
    painter->save();
  }
  painter->setClipRegion(QRegion(area).subtracted(covered), Qt::IntersectClip);
  Blit(painter, area.topLeft(), copy, blitted);
  painter->restore();
}

// The background under widget when its parent's paint under it is named in a copy's key:
// the parent's own, where no sibling below widget overlaps it.
std::optional<Backdrop> BackdropOverParent(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  if (!parent || parent->isWindow() || parent->testAttribute(Qt::WA_OpaquePaintEvent)) return std::nullopt;
  std::optional<Backdrop> under = PlainBackdrop(parent);
  if (!under || under->covered.intersects(widget->geometry()) ||
      !CoveredBelow(widget, QRect(widget->mapTo(widget->window(), QPoint()), widget->size())).isEmpty())
    return std::nullopt;
  under->covered = QRegion();
  return under;
}

void PaintWidgetOnce(QWidget* widget, const QPaintEvent* event, CopyKey key, const std::function<void()>& paint,
                     bool overParent) {
  QPainter painter(widget);
  const std::optional<QImage::Format> format = TargetFormat(&painter);
  std::optional<Backdrop> backdrop = format ? PlainBackdrop(widget) : std::nullopt;
  if (format && !backdrop && overParent) backdrop = BackdropOverParent(widget);
  // All of the widget that shows (a label may stick out of its box), over a background
  // painted under it in the colour a grab paints too.
  const QRect shown = overParent ? widget->rect() & widget->parentWidget()->rect().translated(-widget->pos())
                                 : widget->rect();
  const bool whole = !shown.isEmpty() && event->region() == QRegion(shown);
  if (!backdrop || !backdrop->covered.isEmpty() || !whole || widget->testAttribute(Qt::WA_OpaquePaintEvent) ||
      widget->palette().brush(QPalette::Window) != QBrush(backdrop->colour)) {
    painter.end();
    return paint();
  }
  key << widget->width() << widget->height() << shown.x() << shown.y() << shown.width() << shown.height()
      << backdrop->colour.rgba() << int(*format) << int(widget->layoutDirection()) << FontKey(widget->font())
      << int(overParent);
  QPixmap copy;
  if (QPixmapCache::find(key.Text(), &copy)) return Blit(&painter, shown.topLeft(), copy);
  // Painted in place; from the second time on, what that left in the target is the copy.
  const QPoint at = painter.deviceTransform().map(shown.topLeft());
  QPaintDevice* device = painter.paintEngine()->paintDevice();
  painter.end();
  paint();
  if (!SeenBefore(key.Text()) || device->devType() != QInternal::Image) return;
  const QImage painted = static_cast<const QImage*>(device)->copy(QRect(at, shown.size()));
  if (painted.size() == shown.size()) QPixmapCache::insert(key.Text(), QPixmap::fromImage(painted, Qt::NoFormatConversion));
}
