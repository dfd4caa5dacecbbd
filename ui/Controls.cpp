#include "Controls.h"

#include <QAction>
#include <QActionEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QGroupBox>
#include <QMouseEvent>
#include <QMovie>
#include <QPicture>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "DrawnOnce.h"

QFont FormFont() {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// The surface is held by reference, so it must outlive the control.
SurfaceImage::SurfaceImage(const Surface& surface, QWidget* parent, int scale) : QWidget(parent), surface_(surface) {
  SetScale(scale);
}

void SurfaceImage::SetScale(int scale) {
  // The fixed size is taken from the surface at this moment; a surface that changes size needs
  // another call.
  scale_ = std::clamp(scale, 1, 8);
  setFixedSize(surface_.Width() * scale_, surface_.Height() * scale_);
  update();
}

void SurfaceImage::UpdateArea(const QRect& surfaceArea, bool now) {
  if (surfaceArea.isEmpty()) return;
  // At scale 3 the surface rectangle at (8, 16), 8 x 8, becomes (24, 48), 24 x 24.
  const QRect area(surfaceArea.topLeft() * scale_, surfaceArea.size() * scale_);
  // repaint() paints before it returns, while update() only marks the area and lets Qt merge it
  // with other changes.
  if (now && isVisible())
    repaint(area);
  else
    update(area);
}

void SurfaceImage::paintEvent(QPaintEvent* event) {
  // Once written the surface covers the control, so the parent need not paint under it.
  const bool wasOpaque = testAttribute(Qt::WA_OpaquePaintEvent);
  // Qt has already settled the background of this paint, so the new value counts from the next
  // one.
  setAttribute(Qt::WA_OpaquePaintEvent, surface_.Written());
  if (!surface_.Written()) {
    // Back to unwritten (an undo back before anything was drawn): the parent did not paint
    // under this paint, so the background is painted here as the parent would.
    if (wasOpaque) QPainter(this).fillRect(rect(), palette().window());
    return;
  }
  // Wraps the surface's memory for this paint only. Rows must follow each other without padding,
  // four bytes a pixel; RGB32 ignores the top byte.
  const QImage view(reinterpret_cast<const uchar*>(surface_.Bits()), surface_.Width(), surface_.Height(),
                    surface_.Width() * 4, QImage::Format_RGB32);
  // Only the surface pixels under the damaged parts (say the old and the new hover box),
  // each drawn as a whole block.
  QPainter painter(this);
  for (const QRect& wanted : event->region()) {
    // At scale 3, damaged columns 4 to 10 give surface columns 1 to 3, drawn over columns 3 to 11,
    // so no block is cut in part.
    const QRect source = QRect(QPoint(wanted.left() / scale_, wanted.top() / scale_),
                               QPoint(wanted.right() / scale_, wanted.bottom() / scale_)) &
                         view.rect();
    painter.drawImage(QRect(source.topLeft() * scale_, source.size() * scale_), view, source);
  }
  if (overlay_) {
    painter.scale(scale_, scale_);
    overlay_(painter);
  }
}

void SurfaceImage::SetOverlay(std::function<void(QPainter&)> overlay) {
  overlay_ = std::move(overlay);
  update();
}

QPoint SurfaceImage::SurfacePoint(const QPointF& position) const {
  // Rounded down, so a point left of or above the control stays outside the surface.
  const QPoint at = position.toPoint();
  // At scale 4, -1 gives (-1 - 3) / 4 = -1 and -5 gives -2; plain division would turn -1 into 0, a
  // point inside.
  auto down = [this](int v) { return (v < 0 ? v - scale_ + 1 : v) / scale_; };
  return {down(at.x()), down(at.y())};
}

void SurfaceImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = SurfacePoint(event->position());
  emit MouseDown(at.x(), at.y());
}

// The left button's only: the right one asks for the context menu instead.
void SurfaceImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPoint at = SurfacePoint(event->position());
  emit MouseUp(at.x(), at.y());
}

void SurfaceImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = SurfacePoint(event->position());
  emit MouseMove(at.x(), at.y());
  // While the button is held Qt keeps sending moves from outside the control, so receivers must
  // expect points beyond the surface.
  if (event->buttons() & Qt::LeftButton) emit Dragged(at.x(), at.y());
}

void SurfaceImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this in place of the second press, so a double-click gives one MouseDown but two
  // MouseUp.
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const QPoint at = SurfacePoint(event->position());
  emit DoubleClicked(at.x(), at.y());
}

void SurfaceImage::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    emit ContextMenu(-1, -1);
  } else {
    const QPoint at = SurfacePoint(event->pos());
    emit ContextMenu(at.x(), at.y());
  }
}

void SurfaceImage::keyPressEvent(QKeyEvent* event) {
  if (focusPolicy() == Qt::NoFocus) return QWidget::keyPressEvent(event);
  emit KeyPressed(event->key());
}

void SurfaceImage::leaveEvent(QEvent* event) {
  emit Left();
  QWidget::leaveEvent(event);
}

PictureImage::PictureImage(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {}

void PictureImage::paintEvent(QPaintEvent*) { QPainter(this).drawImage(0, 0, picture_); }

UpDown::UpDown(int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(maximum),
      position_(minimum),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
  setFocusPolicy(Qt::TabFocus);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setFocusPolicy(Qt::NoFocus);
    // A held arrow sends clicked again and again, so it keeps stepping.
    arrow->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::SetAssociate(QLineEdit* edit) {
  associate_ = edit;
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    if (number) position_ = std::clamp(value, minimum_, maximum_);
  });
  // Typed out of range, or not a number, the text gives way to the position it stands for once
  // the typing is done, so the field never names a screen other than the one shown.
  connect(edit, &QLineEdit::editingFinished, this, [this] {
    if (associate_->text() != QString::number(position_)) ShowPosition(position_);
  });
}

void UpDown::ShowPosition(int position) {
  position_ = std::clamp(position, minimum_, maximum_);
  if (!associate_) return;
  // Blocks all of the field's signals, so other listeners to its text hear nothing either.
  const QSignalBlocker quiet(associate_);
  associate_->setText(QString::number(position_));
}

void UpDown::Step(int delta) {
  position_ = std::clamp(position_ + delta, minimum_, maximum_);
  // The field's textChanged comes back through SetAssociate's handler, which reads the same number
  // and changes nothing. Click follows even when the position was already at its limit.
  if (associate_) associate_->setText(QString::number(position_));
  emit Click();
}

void UpDown::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up)
    Step(1);
  else if (event->key() == Qt::Key_Down)
    Step(-1);
  else
    QWidget::keyPressEvent(event);
}

void UpDown::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
  down_->setGeometry(0, half, width(), height() - half);
}

int MeasureOnce(const char* what, const QFont& font, const QString& text, const std::function<int()>& measure) {
  struct Measured {
    std::string what;
    QFont font;
    QString text;
    int size;
  };
  static std::vector<Measured> measured;  // a run measures a handful
  for (const Measured& known : measured)
    if (known.text == text && known.what == what && known.font == font) return known.size;
  if (measured.size() >= 64) measured.clear();
  return measured.emplace_back(Measured{what, font, text, measure()}).size;
}

void CopiedLabel::paintEvent(QPaintEvent* event) {
  // Plain text only: rich text, pictures and selectable text have looks of their own.
  const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
  if (!plain || !pixmap().isNull() || movie() || !picture().isNull() || hasSelectedText() ||
      (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
    return QLabel::paintEvent(event);
  // What the label's paint hands the style: its place, state, colours, text and how it is set.
  QStyleOption option;
  option.initFrom(this);
  const QRect inside = contentsRect();
  CopyKey key("vorn-whole-label");
  key << option << text() << int(alignment()) << indent() << margin() << int(wordWrap()) << int(hasScaledContents())
      << int(buddy() != nullptr) << style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) << frameStyle()
      << lineWidth() << midLineWidth() << inside.x() << inside.y() << inside.width() << inside.height()
      << int(foregroundRole()) << QLatin1String(style()->metaObject()->className()) << style()->name();
  // The box it lies in as the box's paint hands it to its style: the box's size, state,
  // colours, caption and style, and where in it the label lies.
  const auto* box = qobject_cast<const QGroupBox*>(parentWidget());
  const bool overBox = box && box->font() == font() && !box->isCheckable() && box->metaObject() == &QGroupBox::staticMetaObject;
  if (overBox) {
    QStyleOption frame;
    frame.initFrom(box);
    key << frame << box->title() << int(box->alignment()) << int(box->isFlat()) << x() << y()
        << QLatin1String(box->style()->metaObject()->className()) << box->style()->name();
  }
  PaintWidgetOnce(this, event, key, [this, event] { QLabel::paintEvent(event); }, overBox);
}

const QString& MeasuredMenuBar::ItemsKey() const {
  if (!itemsKey_.isEmpty()) return itemsKey_;
  QString key = QLatin1String(style()->metaObject()->className()) + QLatin1Char('\n') + style()->name();
  for (const QAction* action : actions()) {
    if (!action->icon().isNull()) return itemsKey_ = QString();
    key += QLatin1Char('\n');
    key += QLatin1Char(action->isSeparator() ? 's' : action->isVisible() ? 'v' : 'h');
    key += action->text();  // mnemonics included
  }
  return itemsKey_ = key;
}

int MeasuredMenuBar::Measured(const char* what, const std::function<int()>& measure) const {
  const QString& items = ItemsKey();
  const int parentWidth = parentWidget() ? parentWidget()->width() : -1;
  // Answered by Qt: the items laid out at the bar's size (if anything changed), then measured.
  auto laidOut = [this, &measure] {
    const int answer = measure();
    laidOut_ = size();
    return answer;
  };
  if (items.isEmpty() || layoutDirection() != Qt::LeftToRight) return laidOut();
  CopyKey key("");
  key << items << width() << height() << parentWidth;
  return MeasureOnce(what, font(), key.Text(), laidOut);
}

QSize MeasuredMenuBar::sizeHint() const {
  return {Measured("menu bar hint width", [this] { return QMenuBar::sizeHint().width(); }),
          Measured("menu bar hint height", [this] { return QMenuBar::sizeHint().height(); })};
}

QSize MeasuredMenuBar::minimumSizeHint() const {
  return {Measured("menu bar least width", [this] { return QMenuBar::minimumSizeHint().width(); }),
          Measured("menu bar least height", [this] { return QMenuBar::minimumSizeHint().height(); })};
}

int MeasuredMenuBar::heightForWidth(int width) const {
  // Qt's answer is for the bar's own width, whatever width is asked about.
  return Measured("menu bar height", [this, width] { return QMenuBar::heightForWidth(width); });
}

bool MeasuredMenuBar::event(QEvent* event) {
  // Qt lays the items out again as the bar shows, though its resize just did.
  if (event->type() == QEvent::Show && laidOut_.isValid() && laidOut_ == size()) return QWidget::event(event);
  if (event->type() == QEvent::LayoutDirectionChange) laidOut_ = QSize();
  const bool handled = QMenuBar::event(event);
  if (event->type() == QEvent::Show) laidOut_ = size();
  return handled;
}

void MeasuredMenuBar::paintEvent(QPaintEvent* event) {
  const auto* overflow = findChild<const QWidget*>(QStringLiteral("qt_menubar_ext_button"), Qt::FindDirectChildrenOnly);
  if ((overflow && overflow->isVisible()) || ItemsKey().isEmpty()) return QMenuBar::paintEvent(event);
  // What Qt's paint hands the style: each item's place and option, then the bar's colours.
  CopyKey key("vorn-whole-menu-bar");
  key << ItemsKey();
  for (QAction* action : actions()) {
    const QRect place = actionGeometry(action);
    if (place.isEmpty()) continue;
    QStyleOptionMenuItem item;
    initStyleOption(&item, action);
    item.rect = place;
    key << place.x() << place.y() << item << int(item.menuItemType) << int(item.checkType) << int(item.checked)
        << item.text << item.maxIconWidth << style()->styleHint(QStyle::SH_UnderlineShortcut, &item, this);
  }
  QStyleOption bar;
  bar.palette = palette();
  bar.rect = rect();
  key << bar << style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
  PaintWidgetOnce(this, event, key, [this, event] { QMenuBar::paintEvent(event); });
}

void MeasuredMenuBar::resizeEvent(QResizeEvent* event) {
  QMenuBar::resizeEvent(event);
  laidOut_ = size();
}

void MeasuredMenuBar::actionEvent(QActionEvent* event) {
  QMenuBar::actionEvent(event);
  itemsKey_.clear();
  laidOut_ = isVisible() ? size() : QSize();  // laid out again at once only when shown
}

void MeasuredMenuBar::changeEvent(QEvent* event) {
  QMenuBar::changeEvent(event);
  itemsKey_.clear();
  laidOut_ = QSize();
}

namespace {

class StatusHolder : public QWidget {
 public:
  explicit StatusHolder(QWidget* parent) : QWidget(parent), text_(new QLabel(this)) {
    // Painted over its whole area, so nothing behind it is painted again either.
    text_->setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // long paths clip, never widen
  }
  QLabel* Text() const { return text_; }
  QSize sizeHint() const override {
    return QSize(0, MeasureOnce("status line height", text_->font(), text_->text(),
                                [this] { return text_->minimumSizeHint().height(); }));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override { text_->setGeometry(rect()); }

 private:
  QLabel* text_;
};

}  // namespace

QLabel* AddStatusText(QStatusBar* bar) {
  auto* holder = new StatusHolder(bar);
  // The stretch of 1 gives the holder the bar's spare width, since its own hint is 0 wide.
  bar->addWidget(holder, 1);
  return holder->Text();
}
