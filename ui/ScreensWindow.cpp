/*
 * Shows every screen of a conversion as a small grey tile, lets the user choose one, and plays
 * those that hold work in turn. Clicks, keys and the timer only emit ScreenChosen; the conversion
 * is read and not changed here. The receiver must change the conversion's screen and have Follow
 * called before the highlight moves. Follow compares the conversion with what each tile last
 * showed, and redraws and repaints only what differs. PlaceRect and TileRect give the geometry for
 * painting, and the mouse handlers invert the same arithmetic.
 */
#include "ScreensWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "SeenError.h"

namespace {

const QString kRateKey = QStringLiteral("screens/fps");
constexpr int kStartRate = 10;
constexpr int kLabelHeight = 14;
constexpr int kMargin = 3;  // round each tile, where the current one's frame goes
constexpr int kPlaceWidth = ScreensWindow::kTileWidth + 24;  // room for a name beside the tile's width
constexpr int kPlaceHeight = ScreensWindow::kTileHeight + kLabelHeight + 2 * kMargin;
constexpr int kPerRow = 8;
constexpr int kFrameAllowance = 40;  // the window manager's title bar and edges

}  // namespace

// Paints the window's tiles and turns input into its ScreenChosen signal. It holds no tile data of
// its own, so the window must update the tiles before asking for a repaint.
class ScreenGrid : public QWidget {
 public:
  explicit ScreenGrid(ScreensWindow& window) : QWidget(&window), window_(window) {
    setObjectName(QStringLiteral("ScreenGrid1"));
    // The row count is a whole division, so kScreens must stay a multiple of kPerRow or the last
    // screens would have no row.
    setFixedSize(kPerRow * kPlaceWidth, kScreens / kPerRow * kPlaceHeight);
    // Qt then skips clearing the background, so paintEvent must fill each place it draws; together
    // the places cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The arrow keys choose a screen as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Screens"));
    setAccessibleDescription(
        QStringLiteral("Click a screen, or move between them with the arrow keys, Home and End"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    for (int n = 0; n < kScreens; ++n) {
      const QRect cell = window_.PlaceRect(n);
      // Follow asks for single places to be repainted, and this skips the tiles outside the area
      // asked for.
      if (!event->rect().intersects(cell)) continue;
      const ScreensWindow::Tile& tile = window_.tiles_[n];
      p.fillRect(cell, palette().window());
      const QRect picture = window_.TileRect(n);
      if (tile.work) {
        p.drawImage(picture.topLeft(), tile.picture);
      } else {
        p.fillRect(picture, QColor(0xD8, 0xD8, 0xD8));
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // drawn one smaller to stay on the tile.
        p.drawRect(picture.adjusted(0, 0, -1, -1));
      }
      if (n == window_.current_) {
        p.setPen(QPen(QColor(0xE0, 0x60, 0x00), 2));
        // Drawn around the picture, in the margin, so it hides none of the tile. It lies within
        // the place, so repainting the place removes it.
        p.drawRect(picture.adjusted(-2, -2, 1, 1));
      }
      p.setPen(tile.work ? palette().color(QPalette::WindowText) : QColor(0x90, 0x90, 0x90));
      const QRect label(cell.left() + 1, picture.bottom() + 2, cell.width() - 2, kLabelHeight);
      const QString text = QString::number(n) + (tile.name.isEmpty() ? QString() : QStringLiteral(" ") + tile.name);
      p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideMiddle, label.width()));
      if (n == window_.current_ && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
      }
    }
  }
  // A tile's name is cut to its width; the tooltip gives it whole.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int column = help->pos().x() / kPlaceWidth, row = help->pos().y() / kPlaceHeight;
    if (column < 0 || column >= kPerRow || row < 0 || row >= kScreens / kPerRow) return true;
    // Column 2 of row 1 is screen 1 * 8 + 2 = 10, the reverse of PlaceRect.
    const int n = row * kPerRow + column;
    const QString& name = window_.tiles_[n].name;
    // The place passed last makes Qt hide the tip once the mouse leaves this screen's place.
    QToolTip::showText(help->globalPos(),
                       name.isEmpty() ? QStringLiteral("Screen %1").arg(n) : QStringLiteral("Screen %1: %2").arg(n).arg(name),
                       this, window_.PlaceRect(n));
    return true;
  }
  // The whole grid, not the current tile's place: the focus also goes as the window is taken
  // down, when the window's own parts are gone already.
  void focusInEvent(QFocusEvent* event) override {
    update();
    QWidget::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // A negative current screen counts as 0, so the keys have somewhere to start.
    const int current = std::max(window_.current_, 0);
    int next = current;
    switch (event->key()) {
      case Qt::Key_Left: next = current - 1; break;
      case Qt::Key_Right: next = current + 1; break;
      case Qt::Key_Up: next = current - kPerRow; break;
      case Qt::Key_Down: next = current + kPerRow; break;
      case Qt::Key_Home: next = 0; break;
      case Qt::Key_End: next = kScreens - 1; break;
      // The base class leaves the key unhandled, so Escape can travel up to the window, which
      // closes on it.
      default: QWidget::keyPressEvent(event); return;
    }
    // Left from 8 goes on to 7 in the row above, but Up from 3 gives -5 and is dropped: the keys
    // do not wrap round the ends.
    if (next >= 0 && next < kScreens && next != current) emit window_.ScreenChosen(next);
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    const int column = at.x() / kPlaceWidth, row = at.y() / kPlaceHeight;
    if (column >= 0 && column < kPerRow && row >= 0 && row < kScreens / kPerRow)
      emit window_.ScreenChosen(row * kPerRow + column);
  }

 private:
  ScreensWindow& window_;
};

ScreensWindow::ScreensWindow(const Conversion& conversion, QWidget* parent)
    : QWidget(parent, Qt::Window), conversion_(conversion) {
  setObjectName(QStringLiteral("ScreensWindow1"));
  setWindowTitle(QStringLiteral("Screens"));
  grid_ = new ScreenGrid(*this);
  play_ = new QPushButton(QStringLiteral("&Play"), this);
  play_->setObjectName(QStringLiteral("Play1"));
  rate_ = new QSpinBox(this);
  rate_->setObjectName(QStringLiteral("Rate1"));
  rate_->setRange(kMinRate, kMaxRate);
  rate_->setSuffix(QStringLiteral(" fps"));
  // A stored value outside the range is brought into it, and one that is no number reads as 0 and
  // is clamped too. Set before valueChanged is connected, so that loading does not write the
  // setting back.
  rate_->setValue(std::clamp(QSettings().value(kRateKey, kStartRate).toInt(), kMinRate, kMaxRate));
  source_ = new QPushButton(QStringLiteral("Show &Source"), this);
  source_->setObjectName(QStringLiteral("ShowSource1"));
  source_->setToolTip(QStringLiteral("Open the current screen's picture again as it was processed"));
  auto* rateLabel = new QLabel(QStringLiteral("&Rate:"), this);
  rateLabel->setBuddy(rate_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(play_);
  buttons->addWidget(rateLabel);
  buttons->addWidget(rate_);
  buttons->addStretch();
  buttons->addWidget(source_);
  auto* layout = new QVBoxLayout(this);
  // On a screen too small for the whole grid (a large scale factor) the grid scrolls in a
  // window that fits, so that the buttons below it stay in sight.
  const QRect room = screen()->availableGeometry().adjusted(0, 0, -kFrameAllowance, -kFrameAllowance);
  // Added up by hand, because the layout has no items yet and the choice below decides what goes
  // into it.
  const QSize whole = grid_->size() + QSize(0, play_->sizeHint().height()) + QSize(3, 3) * layout->spacing() +
                      QSize(layout->contentsMargins().left() + layout->contentsMargins().right(),
                            layout->contentsMargins().top() + layout->contentsMargins().bottom());
  if (whole.width() <= room.width() && whole.height() <= room.height()) {
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    // The window keeps exactly the size its layout needs and cannot be resized; the scrolling form
    // below can be, up to the room there is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
  } else {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScreenScroll1"));
    scroll_->setWidget(grid_);
    layout->addWidget(scroll_);
    layout->addLayout(buttons);
    setMaximumSize(room.size());
    resize(whole.boundedTo(room.size()));
  }

  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &ScreensWindow::Step);
  connect(play_, &QPushButton::clicked, this, [this] { Playing() ? Stop() : Play(); });
  connect(rate_, &QSpinBox::valueChanged, this, [this](int fps) {
    QSettings().setValue(kRateKey, fps);
    // A running timer takes the new pace at once. The division is whole, so 30 fps gives 33 ms,
    // and the lowest rate must stay above 0.
    if (Playing()) timer_.setInterval(1000 / fps);
  });
  connect(source_, &QPushButton::clicked, this, [this] { emit ShowSourceAsked(conversion_.Screen()); });
  // The images must exist before the first Follow, since DrawTile writes into their rows.
  for (Tile& tile : tiles_) tile.picture = QImage(kTileWidth, kTileHeight, QImage::Format_RGB32);
  Follow();
}

QWidget* ScreensWindow::Grid() const { return grid_; }

QRect ScreensWindow::PlaceRect(int screen) const {
  return {screen % kPerRow * kPlaceWidth, screen / kPerRow * kPlaceHeight, kPlaceWidth, kPlaceHeight};
}

QRect ScreensWindow::TileRect(int screen) const {
  // Centred across the place, with 12 pixels on either side from the 24 added to the tile's width;
  // the space left below is for the label.
  return {screen % kPerRow * kPlaceWidth + (kPlaceWidth - kTileWidth) / 2, screen / kPerRow * kPlaceHeight + kMargin, kTileWidth, kTileHeight};
}

int ScreensWindow::Rate() const { return rate_->value(); }
void ScreensWindow::SetRate(int fps) { rate_->setValue(fps); }

// Composes the screen's levels from the codebook and its cells, then shrinks them into the tile's
// image. The caller decides when this is needed and asks for the repaint.
void ScreensWindow::DrawTile(int screen, Tile& tile) {
  const Workspace& ws = conversion_.Work();
  ScreenLevels levels;
  ComposeScreenLevels(ws.Codebook, ws.ScreenBank + kScreenStride * screen, levels);
  // Each tile pixel the mean grey of the 2 x 4 fat pixels it stands for.
  for (int y = 0; y < kTileHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(tile.picture.scanLine(y));
    for (int x = 0; x < kTileWidth; ++x) {
      // Eight values of at most 255 each, so the sum stays within 2040.
      int sum = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) sum += kLevelPalette[levels.level[4 * y + dy][2 * x + dx]] & 0xFF;
      // Adding half the divisor rounds to the nearest grey: a sum of 1020 is 127.5 on average and
      // gives 128.
      const int grey = (sum + 4) / 8;
      row[x] = qRgb(grey, grey, grey);
    }
  }
}

void ScreensWindow::Follow() {
  const Workspace& ws = conversion_.Work();
  // A tile's look depends on the codebook as well as on its cells, so a new codebook redraws each
  // screen that holds work. The size test comes first because the kept copy may still be empty,
  // and memcmp must not read from it then.
  const bool codebookChanged =
      codebook_.size() != kCodebookBytes || std::memcmp(codebook_.data(), ws.Codebook, kCodebookBytes) != 0;
  if (codebookChanged) codebook_.assign(ws.Codebook, ws.Codebook + kCodebookBytes);
  const int current = conversion_.Screen();
  for (int n = 0; n < kScreens; ++n) {
    Tile& tile = tiles_[n];
    const std::uint8_t* cells = ws.ScreenBank + kScreenStride * n;
    const bool work = conversion_.HoldsWork(n);
    // The name made again only when the source changed: Play follows every frame.
    const ScreenOrigin* origin = conversion_.Origin(n);
    static const std::string kNone;
    const std::string& path = origin ? origin->source.path : kNone;
    const int gifFrame = origin ? origin->source.gifFrame : -1;
    // True for the screen that gains the highlight and for the one that loses it: going from 4 to
    // 9 marks just those two.
    bool changed = work != tile.work || ((n == current) != (n == current_));
    if (path != tile.path || gifFrame != tile.gifFrame) {
      tile.path = path;
      tile.gifFrame = gifFrame;
      const QString name = QString::fromStdString(conversion_.SourceName(n));
      changed = changed || name != tile.name;
      tile.name = name;
    }
    // The kept cells outlast the work flag, so a screen that gets back the same cells reuses its
    // image; the flag's change alone repaints it.
    if (work && (codebookChanged || tile.cells.empty() || std::memcmp(tile.cells.data(), cells, kCellsPerScreen) != 0)) {
      // The copy shares its pixels until DrawTile writes, when Qt separates the two, so it still
      // holds the old image for the comparison.
      const QImage before = tile.picture;
      DrawTile(n, tile);
      tile.cells.assign(cells, cells + kCellsPerScreen);
      // Different cells can average to the same greys, and then no repaint is needed.
      changed = changed || !tile.work || tile.picture != before;
    }
    tile.work = work;
    if (!changed) continue;
    ++repainted_;
    grid_->update(PlaceRect(n));
  }
  if (scroll_ && current != current_) {  // the current screen scrolled into sight
    const QRect place = PlaceRect(current);
    // Margins of half a place round its centre bring the whole place into view, label included.
    scroll_->ensureVisible(place.center().x(), place.center().y(), place.width() / 2, place.height() / 2);
  }
  // Stored only now, because the loop and the scrolling above compare against the previous screen.
  current_ = current;
  ShowButtons();
}

void ScreensWindow::ShowButtons() {
  source_->setEnabled(conversion_.Origin(conversion_.Screen()) != nullptr);
  // "S&top": Alt+S is Show Source's.
  play_->setText(Playing() ? QStringLiteral("S&top") : QStringLiteral("&Play"));
}

void ScreensWindow::Play() {
  // The frame times are milliseconds since this start, so those of an earlier run would not fit
  // with them.
  frameTimes_.clear();
  playing_.start();
  timer_.start(1000 / Rate());
  ShowButtons();
}

void ScreensWindow::Stop() {
  timer_.stop();
  ShowButtons();
}

// Looks for the next screen with work after the current one, wrapping past the last. With 64
// screens, 9 current and only 5 and 9 holding work, it reaches 5 at k = 60. The last k is the
// current screen itself, so a single screen with work is chosen again and playing goes on.
void ScreensWindow::Step() {
  for (int k = 1; k <= kScreens; ++k) {
    const int n = (conversion_.Screen() + k) % kScreens;
    if (!conversion_.HoldsWork(n)) continue;
    emit ScreenChosen(n);
    // Taken after the signal, so the time includes the work of slots that are called directly.
    frameTimes_.push_back(playing_.elapsed());
    return;
  }
  Stop();  // nothing holds work
}

void ScreensWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Closing hides the window, and hideEvent then stops the playing.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ScreensWindow::hideEvent(QHideEvent* event) {
  // Without this the timer would go on choosing screens while the window is out of sight. Stopping
  // a timer that is not running does nothing, so no test is needed.
  Stop();
  QWidget::hideEvent(event);
}
