/*
 * Lays out a table of figures above one error picture and fills both from a report. ShowReport
 * writes a row for each screen and a last row for the whole, keeps copies of both error pictures,
 * then calls ShowView. ShowView draws the picture that the radio buttons select, and runs again
 * when the selection changes, so switching needs no new report. The save buttons only call the
 * functions given to the constructor.
 */
#include "QualityWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Summary.h"

namespace {

QString MeanOf(std::uint64_t sad, std::uint64_t cells) { return QString::fromStdString(MeanSadText(sad, cells)); }

constexpr int kColumnsShown = 9;  // the last, the worst cells, is text; the others are figures

// A seen error with two decimals, or a dash where the picture's greys were not kept.
QString SeenOf(bool known, double error) {
  return known ? QString::fromStdString(SeenErrorText(error)) : QStringLiteral("\u2013");
}

// The SAD before the last Optimise, or a dash where it is not known.
QString BeforeOf(std::int64_t sad) {
  return sad == kSadNotKnown ? QStringLiteral("\u2013") : QString::number(sad);
}

// Cells at 3,4 with SAD 120 and at 10,0 with SAD 96 read "3,4: 120  10,0: 96". No cells give an
// empty text.
QString WorstOf(const std::vector<CellError>& cells) {
  QStringList parts;
  for (const CellError& c : cells) parts << QStringLiteral("%1,%2: %3").arg(c.column).arg(c.row).arg(c.sad);
  return parts.join(QStringLiteral("  "));
}

// Under the SADs before Optimise, how many screens ended above theirs.
QString WorseOf(const std::optional<int>& worse) {
  return worse ? QStringLiteral("%1 now worse").arg(*worse) : QStringLiteral("\u2013");
}

}  // namespace

QualityWindow::QualityWindow(QWidget* parent, std::function<void()> saveReport, std::function<void(View)> saveView)
    : QDialog(parent) {
  setObjectName(QStringLiteral("QualityWindow1"));
  setWindowTitle(QStringLiteral("Quality report"));
  auto* layout = new QVBoxLayout(this);
  Table1 = new QTableWidget(0, kColumnsShown, this);
  Table1->setObjectName(QStringLiteral("Table1"));
  Table1->setHorizontalHeaderLabels({QStringLiteral("Screen"), QStringLiteral("Slots used"), QStringLiteral("SAD"),
                                     QStringLiteral("Mean SAD"), QStringLiteral("Exact cells"),
                                     QStringLiteral("Seen error"), QStringLiteral("Seen close up"),
                                     QStringLiteral("SAD before Optimise"),
                                     QStringLiteral("Worst cells (column,row: SAD)")});
  Table1->verticalHeader()->hide();
  Table1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The worst cells run as wide as their text, on one line, the table scrolling to them: a
  // last column stretched over what the figures leave is too narrow for sixteen cells.
  Table1->setWordWrap(false);
  // Narrower only where the screen is (a large scale factor): the window stays inside it.
  Table1->setMinimumSize(std::min(660, screen()->availableGeometry().width() - 60), 160);
  Table1->setAccessibleName(QStringLiteral("Quality of each processed screen"));
  layout->addWidget(Table1);
  auto* measures = new QHBoxLayout;
  auto* measure = new QLabel(QStringLiteral("Error view:"), this);
  measures->addWidget(measure);
  SadView1 = new QRadioButton(QStringLiteral("&SAD"), this);
  SadView1->setObjectName(QStringLiteral("SadView1"));
  SadView1->setAccessibleName(QStringLiteral("Error view by SAD"));
  SadView1->setToolTip(QStringLiteral("Each cell tinted by its SAD against the preview"));
  SadView1->setChecked(true);
  SeenView1 = new QRadioButton(QStringLiteral("As see&n"), this);
  SeenView1->setObjectName(QStringLiteral("SeenView1"));
  SeenView1->setAccessibleName(QStringLiteral("Error view as seen"));
  SeenView1->setToolTip(QStringLiteral("Each pixel tinted by how far the result looks from the picture"));
  measures->addWidget(SadView1);
  measures->addWidget(SeenView1);
  measures->addStretch();
  layout->addLayout(measures);
  // One connection covers both choices: radio buttons under one parent exclude each other, so
  // SeenView1 toggles whichever of the two is clicked. ShowView uses the caption and image labels
  // made below, so nothing may toggle this button before they exist.
  connect(SeenView1, &QRadioButton::toggled, this, [this] { ShowView(); });
  ErrorCaption = new QLabel(this);
  ErrorCaption->setObjectName(QStringLiteral("ErrorCaption"));
  layout->addWidget(ErrorCaption);
  ErrorImage = new QLabel(this);
  ErrorImage->setObjectName(QStringLiteral("ErrorImage"));
  ErrorImage->setAccessibleName(QStringLiteral("Error view"));
  layout->addWidget(ErrorImage, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  // The view to save is asked for inside the lambda, at the click, so it is the one selected then
  // and not the one selected at construction.
  const struct {
    const char* name;
    const char* caption;
    std::function<void()> run;
  } kButtons[] = {{"SaveReport1", "Save &report as JSON…", std::move(saveReport)},
                  {"SaveErrorView1", "Save &error view as PNG…", [this, save = std::move(saveView)] { save(Shown()); }}};
  for (const auto& b : kButtons) {
    auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
    button->setObjectName(QLatin1String(b.name));
    // The connection keeps its own copy of the function, so the local table may go when the
    // constructor ends.
    connect(button, &QPushButton::clicked, this, b.run);
    buttons->addWidget(button);
  }
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("Close1"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

int QualityWindow::ViewScale(int others, int viewHeight, int available) {
  // With 500 pixels of other parts and a view 200 high, 900 available gives 2 (500 + 400 just
  // fits) and 899 gives 1. The answer is 1 even where that does not fit either.
  return others + 2 * viewHeight <= available ? 2 : 1;
}

// The radio button is the only record of the choice; ShowView and the save button both read it
// here.
View QualityWindow::Shown() const { return SeenView1->isChecked() ? View::SeenError : View::Error; }

void QualityWindow::ShowReport(const QualityReport& report, const Picture& errorView, const Picture& seenView,
                               int screen) {
  // One row more than there are screens, for the figures of the whole.
  Table1->setRowCount(static_cast<int>(report.screens.size()) + 1);
  const auto put = [this](int row, int column, const QString& text) {
    // The table owns the item and deletes the one it replaces, so the report can be shown again
    // and again.
    auto* item = new QTableWidgetItem(text);
    if (column < kColumnsShown - 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Table1->setItem(row, column, item);
  };
  int row = 0;
  for (const ScreenQuality& q : report.screens) {
    // Indexed by row, not by screen number: with screens 2 and 5 recorded, row 1 holds screen 5's
    // figures. The lists seen and sadBeforeOptimise must be as long as screens and in the same
    // order.
    const SeenFigures& seen = report.seen[static_cast<std::size_t>(row)];
    const QString cells[] = {QString::number(q.screen),      QString::number(q.slotsUsed),  QString::number(q.sad),
                             MeanOf(q.sad, kCellsPerScreen), QString::number(q.exactCells), SeenOf(seen.known, seen.normal),
                             SeenOf(seen.known, seen.close), BeforeOf(report.sadBeforeOptimise[row]),
                             WorstOf(q.worstCells)};
    for (int c = 0; c < kColumnsShown; ++c) put(row, c, cells[c]);
    ++row;
  }
  // The overall mean is taken over the cells of the listed screens alone; screens without a row do
  // not lower it.
  const std::uint64_t all = static_cast<std::uint64_t>(report.screens.size()) * kCellsPerScreen;
  const QString whole[] = {QStringLiteral("All"),
                           QStringLiteral("%1 filled").arg(report.slotsFilled),
                           QString::number(report.sad),
                           MeanOf(report.sad, all),
                           QString::number(report.exactCells),
                           SeenOf(report.seenOverall.known, report.seenOverall.normal),
                           SeenOf(report.seenOverall.known, report.seenOverall.close),
                           WorseOf(report.screensWorseAfterOptimise),
                           QString()};
  // After the loop, row is one past the last screen, which is the extra row.
  for (int c = 0; c < kColumnsShown; ++c) put(row, c, whole[c]);
  Table1->resizeColumnsToContents();

  // Kept before ShowView runs, because it reads only these members; they also serve later switches
  // between the two views.
  errorView_ = errorView;
  seenView_ = seenView;
  screen_ = screen;
  ShowView();
}

void QualityWindow::ShowView() {
  const bool seen = Shown() == View::SeenError;
  const Picture& view = seen ? seenView_ : errorView_;
  // An empty error view means the screen has no result at all. If only the seen view is empty, the
  // result exists but its greys are missing, so the caption asks for it to be processed again.
  if (view.pixels.empty()) {
    ErrorCaption->setText(errorView_.pixels.empty()
                              ? QStringLiteral("Screen %1 has not been processed: no error view.").arg(screen_)
                              : QStringLiteral("Screen %1's picture greys were not kept: process it again to see "
                                               "its error as seen.")
                                    .arg(screen_));
    // Otherwise the picture of the screen shown before would stay under this caption.
    ErrorImage->clear();
    return;
  }
  ErrorCaption->setText(seen ? QStringLiteral("Error view of screen %1 as seen: each pixel tinted by its |\u0394L*| "
                                              "after the blur")
                                   .arg(screen_)
                             : QStringLiteral("Error view of screen %1: each cell tinted by its SAD").arg(screen_));
  // The image borrows the pixels and does not copy them, so they must outlive it; view refers to a
  // member, which does. The rows are packed at four bytes a pixel, hence the explicit row length.
  const QImage image(reinterpret_cast<const uchar*>(view.pixels.data()), view.width, view.height, view.width * 4,
                     QImage::Format_RGB32);
  // At twice its size where the screen has room for the window so, else at its own size, so
  // that the buttons below it stay on a small screen (a laptop's 768 rows, a large scale factor).
  constexpr int kFrameAllowance = 40;  // the window manager's title bar and edges
  // Taking the image label's own hint away leaves the height of everything else, so the scale used
  // last time does not sway this choice. The caption is set first because its height counts.
  const int others = sizeHint().height() - ErrorImage->sizeHint().height();
  const int scale = ViewScale(others, view.height, screen()->availableGeometry().height() - kFrameAllowance);
  // The default scaling does not smooth, so at scale 2 each pixel becomes a sharp 2 x 2 block.
  ErrorImage->setPixmap(QPixmap::fromImage(image.scaled(scale * view.width, scale * view.height)));
}
