#include "ScreenFit.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

namespace {

// Waits for the window's frame to become known, then fits it inside the area once and
// goes, so the user's own moves and sizes are never undone.
class FrameFitter : public QObject {
 public:
  FrameFitter(QMainWindow& window, const QRect& available) : QObject(&window), window_(window), available_(available) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show && type != QEvent::WindowActivate &&
        type != QEvent::Expose)
      return false;
    const QRect frame = window_.frameGeometry();
    const QRect content = window_.geometry();
    if (!window_.isVisible() || frame == content) return false;  // no frame known yet
    const QMargins edges(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                         frame.bottom() - content.bottom());
    const QRect fitted = FitFrame(frame, edges, available_);
    if (fitted != content) window_.setGeometry(fitted);
    window_.removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QMainWindow& window_;
  const QRect available_;
};

}  // namespace

QRect FitFrame(const QRect& frame, const QMargins& edges, const QRect& available) {
  const QSize size = frame.size().boundedTo(available.size());
  const int left = std::clamp(frame.left(), available.left(), available.right() + 1 - size.width());
  const int top = std::clamp(frame.top(), available.top(), available.bottom() + 1 - size.height());
  return QRect(QPoint(left, top), size).marginsRemoved(edges);
}

std::optional<QPoint> PlaceBeside(const QRect& owner, const QSize& tool, const QRect& available,
                                  const std::vector<QRect>& taken) {
  constexpr int kGap = 8;
  if (tool.height() > available.height()) return std::nullopt;
  const int lowest = available.bottom() + 1 - tool.height();
  const int sides[] = {owner.right() + 1 + kGap, owner.left() - kGap - tool.width()};
  for (const int left : sides) {
    if (left < available.left() || left + tool.width() - 1 > available.right()) continue;
    int top = std::clamp(owner.top(), available.top(), lowest);
    for (bool moved = true; moved && top <= lowest;) {
      moved = false;
      for (const QRect& other : taken)
        if (other.intersects(QRect(QPoint(left, top), tool))) {
          top = other.bottom() + 1 + kGap;
          moved = true;
        }
    }
    if (top <= lowest) return QPoint(left, top);
  }
  return std::nullopt;
}

void PlaceBesideOwner(QWidget& tool, const QWidget& owner) {
  const QScreen* screen = owner.screen();
  if (!screen) return;
  tool.adjustSize();
  // Its frame is not known before it shows: the owner's edges stand in for it.
  const QSize edges = owner.frameGeometry().size() - owner.geometry().size();
  std::vector<QRect> taken;
  for (const QWidget* other : owner.findChildren<QWidget*>())
    if (other != &tool && other->isWindow() && other->isVisible()) taken.push_back(other->frameGeometry());
  if (const auto at = PlaceBeside(owner.frameGeometry(), tool.size() + edges, screen->availableGeometry(), taken))
    tool.move(*at);
}

bool PlaceWithin(QMainWindow& window, const QRect& available) {
  window.adjustSize();
  window.winId();  // the platform window, so its frame is known where the platform can tell before showing
  new FrameFitter(window, available);
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  const QSize needed = window.size() + frame;
  if (needed.width() <= available.width() && needed.height() <= available.height()) {
    window.move(available.center() - window.rect().center());
    return false;
  }

  QWidget* content = window.takeCentralWidget();
  QSize chrome = needed - content->size();  // the menu bar and the frame
  // A status bar along the content's foot goes below the scroll area, as the window's own.
  auto* status = content->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (status && status->geometry().bottom() == content->height() - 1 && status->y() > 0) {
    content->setFixedHeight(status->y());
    window.setStatusBar(status);
    chrome.rheight() += status->sizeHint().height();
  }
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ClientScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);  // keeps the content's own fixed size
  window.setCentralWidget(scroll);
  window.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  window.setMinimumSize(160, 120);
  window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  // As large as the content with room for the scroll bars, as the screen allows.
  const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize wanted = content->size() + chrome + QSize(bar, bar);
  window.resize(wanted.boundedTo(available.size() - frame));
  window.move(available.topLeft());
  return true;
}
