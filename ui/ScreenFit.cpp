#include "ScreenFit.h"

#include <QLayout>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

bool PlaceWithin(QMainWindow& window, const QRect& available) {
  window.adjustSize();
  window.winId();  // the platform window, so its frame is known where the platform can tell before showing
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  const QSize needed = window.size() + frame;
  if (needed.width() <= available.width() && needed.height() <= available.height()) {
    window.move(available.center() - window.rect().center());
    return false;
  }

  QWidget* content = window.takeCentralWidget();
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
  const QSize chrome = needed - content->size();
  const QSize wanted = content->size() + chrome + QSize(bar, bar);
  window.resize(wanted.boundedTo(available.size() - frame));
  window.move(available.topLeft());
  return true;
}
