/*
 * Builds a window that shows two surfaces side by side, enlarged by one shared factor, inside a
 * scroll area. The combo box and outside callers both go through SetFactor, which keeps the box,
 * the two images and the scrolled size in step. Changed areas are passed on to the images for
 * repainting, and pointer moves over the preview leave through the Hovered signal.
 */
#include "ZoomWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "Controls.h"

ZoomWindow::ZoomWindow(const Surface& preview, const Surface& result, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ZoomWindow"));
  setWindowTitle(QStringLiteral("Zoom"));

  factorBox_ = new QComboBox(this);
  factorBox_->setObjectName(QStringLiteral("ZoomFactor"));
  factorBox_->setToolTip(QStringLiteral("Screen pixels per view pixel"));
  for (int factor = 2; factor <= 4; ++factor) factorBox_->addItem(QStringLiteral("%1\u00d7").arg(factor), factor);
  // The activated signal comes only from a user's choice, so SetFactor can set the index without
  // being called again. The factor is read from the item's data: index 1 gives 3.
  connect(factorBox_, &QComboBox::activated, this,
          [this](int index) { SetFactor(factorBox_->itemData(index).toInt()); });
  factorBox_->setAccessibleName(QStringLiteral("Zoom factor"));
  factorBox_->setAccessibleDescription(factorBox_->toolTip());
  auto* factorLabel = new QLabel(QStringLiteral("&Zoom:"), this);
  factorLabel->setBuddy(factorBox_);

  auto* views = new QWidget;
  preview_ = new SurfaceImage(preview, views, factor_);
  preview_->setObjectName(QStringLiteral("ZoomPreview"));
  preview_->setAccessibleName(QStringLiteral("Zoomed preview"));
  preview_->setMouseTracking(true);
  connect(preview_, &SurfaceImage::MouseMove, this, &ZoomWindow::Hovered);
  result_ = new SurfaceImage(result, views, factor_);
  result_->setObjectName(QStringLiteral("ZoomResult"));
  result_->setAccessibleName(QStringLiteral("Zoomed result"));
  auto* pair = new QHBoxLayout(views);
  pair->setContentsMargins(0, 0, 0, 0);
  pair->setSpacing(8);
  pair->addWidget(preview_);
  pair->addWidget(result_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ZoomScroll"));
  // The scroll area takes ownership of the parentless views widget, whose layout must already be
  // in place here.
  scroll->setWidget(views);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setBackgroundRole(QPalette::Dark);

  auto* bar = new QHBoxLayout;
  bar->addWidget(factorLabel);
  bar->addWidget(factorBox_);
  bar->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(bar);
  column->addWidget(scroll, 1);

  // Large enough for the views at 2x where the screen allows.
  const QSize wanted = views->sizeHint() + QSize(40, 80);
  // Caps each side at nine tenths of the free screen: 1920 by 1080 allows 1728 by 972. With no
  // screen the wanted size stands.
  const QSize room = screen() ? screen()->availableGeometry().size() * 9 / 10 : wanted;
  resize(wanted.boundedTo(room));
}

void ZoomWindow::SetFactor(int factor) {
  // Out-of-range factors are pulled to the nearest end, so 7 becomes 4 and findData below always
  // finds a row.
  factor_ = std::clamp(factor, 2, 4);
  factorBox_->setCurrentIndex(factorBox_->findData(factor_));
  preview_->SetScale(factor_);
  result_->SetScale(factor_);
  // The scroll area leaves its widget's size alone, so the container must be resized to the
  // images' new scale.
  preview_->parentWidget()->adjustSize();
}

void ZoomWindow::ShowChanges(const QRect& preview, const QRect& result) {
  // A hidden window needs no partial repaints, as showing it paints it whole.
  if (!isVisible()) return;
  preview_->UpdateArea(preview);
  result_->UpdateArea(result);
}

void ZoomWindow::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape closes the window; with Shift held, for example, it goes to the base
  // class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
