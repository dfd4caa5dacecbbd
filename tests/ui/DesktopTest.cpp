// What a desktop user reaches for around the main window: remembered folders and recent
// pictures, the zoom window, the banner shown as built, group box captions on the frame line,
// the program's style and icon.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "Artwork.h"
#include "CaptionStyle.h"
#include "Controls.h"
#include "DesktopStyle.h"
#include "PacedProgress.h"
#include "ProgramIcon.h"
#include "RecentFiles.h"
#include "ScreenFit.h"
#include "Surface.h"
#include "ZoomWindow.h"

// Counts the paint events a widget receives.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

// The program's style for one test, the test program's own after it.
class DesktopStyleInUse {
 public:
  DesktopStyleInUse() { UseDesktopStyle(); }
  ~DesktopStyleInUse() { QApplication::setStyle(QStyleFactory::create(style_)); }

 private:
  const QString style_ = QApplication::style()->name();
};

class DesktopTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir;

  QString Folder(const char* name) {
    const QString path = dir->filePath(QLatin1String(name));
    QDir().mkpath(path);
    return path;
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("vorn-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("desktop"));
  }
  void init() {
    // Settings and the home folder in a scratch folder, never the user's.
    dir = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir->filePath(QStringLiteral("settings")));
    qputenv("HOME", Folder("home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", Folder("home/.config").toLocal8Bit());
    QSettings().clear();
  }
  void cleanup() {
    QSettings().clear();
    dir.reset();
  }

  // The window shows the banner's pixels as the build drew them; drawn now, with the same
  // fonts, it must come out the same, pixel for pixel and in the same byte order.
  void bannerIsShownAsDrawn() {
    const QImage built = BuiltBanner();
    QCOMPARE(built.size(), QSize(713, 65));
    // Black at the left end of the ramp and its lightest grey at the right; the four swatches,
    // 24 x 14 from (585 + 30 L, 40), each framed in white; the title in white at the left.
    QCOMPARE(built.pixel(0, 0) & 0xFFFFFFu, 0x000000u);
    QCOMPARE(built.pixel(712, 0) & 0xFFFFFFu, 0x959595u);
    const QRgb greys[] = {0x000000, 0x444444, 0x6C6C6C, 0x959595};
    for (int level = 0; level < 4; ++level) {
      QCOMPARE(built.pixel(585 + 30 * level, 40) & 0xFFFFFFu, greys[level]);
      QCOMPARE(built.pixel(608 + 30 * level, 53) & 0xFFFFFFu, greys[level]);
      QCOMPARE(built.pixel(584 + 30 * level, 39) & 0xFFFFFFu, 0xFFFFFFu);
    }
    int white = 0;
    for (int y = 10; y < 38; ++y)
      for (int x = 14; x < 400; ++x) white += (built.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    QVERIFY2(white > 500, qPrintable(QString::number(white)));
    // The build drew it with the same code and fonts: an out-of-date build step shows here.
    QCOMPARE(built, DrawBanner());
  }

  // A shallow box as the window has it: the frame's top line 6 pixels down, broken by the
  // caption from x = 6 to 4 pixels past the text, the rest of the line in the Mid colour.
  // The windows' icon as the build drew it: every size a window manager takes, the logo
  // (taller than wide) filling its height, the columns beside it transparent.
  void programIconIsShownAsDrawn() {
    const QIcon icon = ProgramIcon();
    const QList<QSize> expected = {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    QCOMPARE(icon.availableSizes(), expected);
    for (const QSize& size : expected) {
      const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(image.size(), size);
      const int middle = size.height() / 2;
      QCOMPARE(qAlpha(image.pixel(0, middle)), 0);  // the logo's 92 of 105 leave a margin
      QCOMPARE(qAlpha(image.pixel(size.width() / 2, middle)), 255);
      QCOMPARE(qAlpha(image.pixel(size.width() / 2, 0)), 255);
      // The build drew it with the same code: an out-of-date build step shows here.
      QCOMPARE(image, DrawIcon(size.width()).convertToFormat(QImage::Format_ARGB32));
    }
  }

  void groupBoxCaptionSitsOnTheFrameLine() {
    CaptionStyle style;
    QGroupBox box(QStringLiteral("Misc"));
    box.setStyle(&style);
    box.resize(129, 33);
    QImage shot(box.size(), QImage::Format_RGB32);
    shot.fill(box.palette().color(QPalette::Window));
    box.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb mid = box.palette().color(QPalette::Mid).rgb();
    const QRgb window = box.palette().color(QPalette::Window).rgb();
    const int textEnd = 6 + 4 + box.fontMetrics().horizontalAdvance(box.title());
    QCOMPARE(shot.pixel(3, 6), mid);               // the line left of the caption
    QCOMPARE(shot.pixel(0, 20), mid);              // the left edge, below the caption
    QCOMPARE(shot.pixel(128, 20), mid);            // the right edge
    QCOMPARE(shot.pixel(60, 32), mid);             // the bottom edge
    QCOMPARE(shot.pixel(6, 6), window);            // the gap starts at 6
    QCOMPARE(shot.pixel(textEnd + 3, 6), window);  // and runs 4 pixels past the text
    QCOMPARE(shot.pixel(textEnd + 5, 6), mid);
    QCOMPARE(shot.pixel(60, 3), window);   // nothing above the line past the caption
    QCOMPARE(shot.pixel(60, 20), window);  // the inside is not filled
  }

  // The menu bar's overflow arrow is read from the style only when first drawn; it must be
  // Fusion's own arrow, shown when the menus do not fit, and the captions keep their base.
  void overflowArrowIsFusionsOwn() {
    const DesktopStyleInUse desktop;
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
      const QIcon later = QApplication::style()->standardIcon(which);
      const QIcon now = fusion->standardIcon(which);
      QVERIFY(!later.isNull());
      QCOMPARE(later.availableSizes(), now.availableSizes());
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        QCOMPARE(later.pixmap(16, mode).toImage(), now.pixmap(16, mode).toImage());
    }

    QMainWindow narrow;
    for (const char* title : {"File", "Picture", "Codebook", "View", "About"})
      narrow.menuBar()->addMenu(QLatin1String(title));
    narrow.resize(90, 60);
    narrow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narrow));
    const auto* arrow = narrow.menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(arrow && arrow->isVisible());
    const QSize size = arrow->iconSize();
    QCOMPARE(arrow->icon().pixmap(size).toImage(),
             fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(size).toImage());

    const CaptionStyle captions;
    QCOMPARE(captions.baseStyle()->name(), QStringLiteral("fusion"));
  }

  // The progress bar's groove and the plain scroll bars' pages are painted in strips: pixel
  // for pixel what the styles they stand for paint, at any value.
  void controlsInStripsKeepTheirPixels() {
    const DesktopStyleInUse desktop;
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const std::unique_ptr<QStyle> plain(NewPlainStyle());
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    const auto shot = [](QWidget& widget, QStyle* style) {
      widget.setStyle(style);
      QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(90, 120, 150));  // translucent strokes show against it
      widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      return image;
    };
    const struct { int width, value; } bars[] = {{337, 0}, {337, 37}, {337, 100}, {90, 50}};
    for (const auto& [width, value] : bars) {
      QProgressBar bar;
      bar.setRange(0, 100);
      bar.setValue(value);
      bar.setTextVisible(false);
      bar.resize(width, 25);
      QCOMPARE(shot(bar, QApplication::style()), shot(bar, fusion.get()));
    }
    const struct {
      Qt::Orientation orientation;
      int width, height, minimum, value;
    } scrolls[] = {
        {Qt::Vertical, 16, 217, 0, 0}, {Qt::Vertical, 16, 217, -100, -30}, {Qt::Horizontal, 337, 16, -320, -200}};
    for (const auto& [orientation, width, height, minimum, value] : scrolls) {
      QScrollBar bar(orientation);
      bar.setRange(minimum, 0);
      bar.setValue(value);
      bar.resize(width, height);
      QCOMPARE(shot(bar, plain.get()), shot(bar, windows.get()));
    }
  }

  // Group boxes, sunken panels, progress grooves, buttons, idle scroll bars, the menu bar's
  // parts, the whole bar and a label are drawn once a run and copied after: the copies must come out as drawing each in place
  // does (inside a frame, where no copy is used), made or reused, in both pixel formats, over
  // another window colour, with another caption, at odd places (patterns keep their phase),
  // and where a sibling below overlaps the part.
  void partsDrawnOnceKeepTheirPixels() {
    const DesktopStyleInUse desktop;
    CaptionStyle captions;
    const std::unique_ptr<QStyle> plain(NewPlainStyle());
    const auto box = [&](QWidget* parent, const char* title, int top, bool enabled = true) {
      auto* made = new QGroupBox(QLatin1String(title), parent);
      made->setStyle(&captions);
      made->setGeometry(5, top, 129, 73);
      made->setEnabled(enabled);
    };
    const auto bar = [](QWidget* parent, int value) {
      auto* made = new QProgressBar(parent);
      made->setRange(0, 100);
      made->setValue(value);
      made->setTextVisible(false);
      made->setGeometry(5, 7, 150, 25);
    };
    const struct {
      const char* part;
      std::function<void(QWidget*)> make;
    } parts[] = {
        {"box", [&](QWidget* on) { box(on, "Dither options", 7); }},
        {"box of another caption", [&](QWidget* on) { box(on, "Misc", 7); }},
        {"disabled box", [&](QWidget* on) { box(on, "Misc", 7, false); }},
        {"box over the one below", [&](QWidget* on) { box(on, "Dither options", 7), box(on, "Misc", 79); }},
        {"panel",
         [](QWidget* on) {
           auto* panel = new QFrame(on);
           panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
           panel->setGeometry(5, 7, 140, 90);
         }},
        {"empty groove", [&](QWidget* on) { bar(on, 0); }},
        {"groove under progress", [&](QWidget* on) { bar(on, 37); }},
        {"button", [](QWidget* on) { (new QPushButton(QStringLiteral("Process"), on))->setGeometry(5, 7, 129, 17); }},
        {"button in the plain style",
         [&](QWidget* on) {
           auto* button = new QPushButton(QStringLiteral("Process"), on);
           button->setGeometry(5, 7, 129, 17);
           button->setStyle(plain.get());
         }},
        {"default button",
         [](QWidget* on) {
           auto* button = new QPushButton(QStringLiteral("Process"), on);
           button->setGeometry(5, 7, 129, 17);
           button->setDefault(true);
         }},
        {"button over the one below",  // its top row, drawn over the other's bottom row
         [](QWidget* on) {
           for (const int top : {7, 23}) (new QPushButton(QStringLiteral("Process"), on))->setGeometry(5, top, 129, 17);
         }},
        {"buttons in a box",
         [&](QWidget* on) {
           box(on, "Dither options", 7);
           auto* inside = on->findChild<QGroupBox*>();
           (new QRadioButton(QStringLiteral("None"), inside))->setGeometry(8, 16, 113, 17);
           auto* ordered = new QRadioButton(QStringLiteral("Ordered"), inside);
           ordered->setGeometry(8, 32, 97, 17);  // over the one above by a row, as in the window
           ordered->setChecked(true);
           auto* additive = new QCheckBox(QStringLiteral("Additive Dither"), inside);
           additive->setGeometry(8, 48, 97, 17);
           additive->setChecked(true);
         }},
        {"scroll bars with nowhere to go",
         [&](QWidget* on) {
           for (const auto orientation : {Qt::Vertical, Qt::Horizontal}) {
             auto* scroll = new QScrollBar(orientation, on);
             scroll->setRange(0, 0);
             scroll->setStyle(plain.get());
             scroll->setGeometry(orientation == Qt::Vertical ? QRect(5, 7, 16, 100) : QRect(24, 110, 131, 16));
           }
         }},
        {"field and label in a box",
         [&](QWidget* on) {
           box(on, "Codebook options", 7);
           auto* inside = on->findChild<QGroupBox*>();
           (new QLineEdit(QStringLiteral("8"), inside))->setGeometry(8, 16, 49, 21);
           (new QLabel(QStringLiteral("Diff &threshold"), inside))->setGeometry(64, 16, 62, 13);
         }},
        {"label over its box's frame line",  // and a pixel past the box, as the window's is
         [&](QWidget* on) {
           box(on, "Codebook options", 7);
           auto* inside = on->findChild<QGroupBox*>();
           auto* label = new CopiedLabel(QStringLiteral("Diff &threshold"), inside);
           label->setGeometry(56, 16, 74, 13);
           label->setBuddy(new QLineEdit(inside));
         }},
        {"menu bar",
         [](QWidget* on) {
           auto* menus = new QMenuBar(on);
           for (const char* title : {"&File", "&Codebook", "&About"}) menus->addMenu(QLatin1String(title));
           menus->setGeometry(0, 0, 160, 20);
         }},
        {"whole menu bar",
         [](QWidget* on) {
           auto* menus = new MeasuredMenuBar(on);
           for (const char* title : {"&File", "&View"}) menus->addMenu(QLatin1String(title));
           menus->addAction(QStringLiteral("&Help"))->setEnabled(false);
           menus->setGeometry(0, 3, 160, 20);
         }},
    };
    const auto shot = [](const std::function<void(QWidget*)>& make, bool inPlace, QImage::Format format,
                         const QColor& background) {
      QWidget window;
      QPalette colours = window.palette();
      colours.setColor(QPalette::Window, background);
      window.setPalette(colours);
      window.resize(160, 160);
      QWidget* holder = &window;
      if (inPlace) {
        holder = new QFrame(&window);
        holder->resize(window.size());
      }
      make(holder);
      QImage image(window.size(), format);
      window.render(&image);
      return image;
    };
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (const auto& [part, make] : parts)
      for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const QColor& background : {window, QColor(200, 180, 90)}) {
          const QImage drawn = shot(make, true, format, background);
          for (const char* time : {"first drawn", "copy made", "copy reused"})
            QVERIFY2(shot(make, false, format, background) == drawn, qPrintable(QLatin1String(part) + u' ' + time));
        }
  }

  // A size that only a font and a text decide is measured once for each pair of them: the
  // measure here gives 41, 42, 43 as it is asked the first, second and third time.
  void sizesAreMeasuredOncePerWhatFontAndText() {
    QFont bold = FormFont();
    bold.setBold(true);
    const struct {
      const char* what;
      QFont font;
      const char* text;
      int size, measures;  // what it gives, and how many measures ran by then
    } cases[] = {{"width", FormFont(), "Diff &threshold", 41, 1},
                 {"width", FormFont(), "Diff &threshold", 41, 1},
                 {"height", FormFont(), "Diff &threshold", 42, 2},  // another measure of the same text
                 {"width", FormFont(), "Grid", 43, 3},
                 {"width", bold, "Grid", 44, 4},
                 {"width", bold, "Grid", 44, 4},
                 {"width", FormFont(), "Grid", 43, 4},
                 {"height", FormFont(), "Diff &threshold", 42, 4}};
    int measures = 0;
    const QString run = QStringLiteral(" (this test's)");  // texts no window of these tests measures
    for (const auto& [what, font, text, size, measuresThen] : cases) {
      QCOMPARE(MeasureOnce(what, font, QLatin1String(text) + run, [&] { return 40 + ++measures; }), size);
      QCOMPARE(measures, measuresThen);
    }
  }

  // The menu bar that measures once lays its items out as Qt's own does, shown in a window
  // of each width (90: the items spill into the overflow arrow), when made again (its sizes
  // then come from the first), and after an item's text and then the font change on the
  // shown bar.
  void menuBarLaysOutAsQtsOwn() {
    const DesktopStyleInUse desktop;
    const char* titles[] = {"&File", "&Edit", "&Picture", "&Codebook", "&View", "&About"};
    auto shown = [&](QMainWindow& window, QMenuBar* bar, int width) {
      window.setMenuBar(bar);
      window.setFont(FormFont());
      for (const char* title : titles) bar->addMenu(QLatin1String(title));
      window.setCentralWidget(new QWidget);
      window.resize(width, 100);
      window.show();
      return QTest::qWaitForWindowExposed(&window);
    };
    auto same = [](QMenuBar* bar, QMenuBar* qts) {
      QCOMPARE(bar->geometry(), qts->geometry());
      for (qsizetype i = 0; i < qts->actions().size(); ++i)
        QCOMPARE(bar->actionGeometry(bar->actions()[i]), qts->actionGeometry(qts->actions()[i]));
      const auto* arrow = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
      const auto* qtsArrow = qts->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
      QCOMPARE(arrow->isVisible(), qtsArrow->isVisible());
      QCOMPARE(bar->grab().toImage(), qts->grab().toImage());
    };
    for (const int width : {714, 90, 300, 714}) {
      for (int again = 0; again < 2; ++again) {
        QMainWindow window, qtsWindow;
        auto* bar = new MeasuredMenuBar;
        auto* qts = new QMenuBar;
        QVERIFY(shown(window, bar, width) && shown(qtsWindow, qts, width));
        same(bar, qts);
        if (QTest::currentTestFailed()) return;
        bar->actions()[2]->setText(QStringLiteral("&Pictures and their tones"));
        qts->actions()[2]->setText(QStringLiteral("&Pictures and their tones"));
        QCoreApplication::processEvents();
        same(bar, qts);
        if (QTest::currentTestFailed()) return;
        QFont larger = FormFont();
        larger.setPixelSize(17);
        bar->setFont(larger);
        qts->setFont(larger);
        QCoreApplication::processEvents();
        same(bar, qts);
        if (QTest::currentTestFailed()) return;
      }
    }
  }

  void foldersAreRememberedPerKind() {
    const QString pictures = Folder("home/Pictures");
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    QCOMPARE(StartFolder(FileKind::Picture), pictures);
    QCOMPARE(StartFolder(FileKind::Codebook), pictures);

    const QString photos = Folder("photos");
    const QString raws = Folder("raws");
    RememberFolder(FileKind::Picture, photos + QStringLiteral("/mountains.jpg"));
    RememberFolder(FileKind::Codebook, raws + QStringLiteral("/chars.raw"));
    QCOMPARE(StartFolder(FileKind::Picture), photos);
    QCOMPARE(StartFolder(FileKind::Codebook), raws);
    QCOMPARE(StartFolder(FileKind::Screen), pictures);  // never used: still Pictures

    // A remembered folder that has gone falls back to Pictures, then to home.
    QVERIFY(QDir(photos).removeRecursively());
    QCOMPARE(StartFolder(FileKind::Picture), pictures);
    QVERIFY(QDir(pictures).removeRecursively());
    QCOMPARE(StartFolder(FileKind::Picture), QDir::homePath());
  }

  void recentPicturesKeepTheLastEight() {
    QVERIFY(RecentPictures().isEmpty());
    const QString folder = Folder("recent");
    for (int i = 1; i <= 10; ++i) AddRecentPicture(folder + QStringLiteral("/p%1.png").arg(i));
    QStringList expected;
    for (int i = 10; i >= 3; --i) expected << folder + QStringLiteral("/p%1.png").arg(i);
    QCOMPARE(RecentPictures(), expected);
    // Opening one again moves it to the top without repeating it.
    AddRecentPicture(folder + QStringLiteral("/p5.png"));
    QCOMPARE(RecentPictures().size(), 8);
    QCOMPARE(RecentPictures().front(), folder + QStringLiteral("/p5.png"));
    QCOMPARE(RecentPictures().count(folder + QStringLiteral("/p5.png")), 1);
    QCOMPARE(RecentPictures().at(1), folder + QStringLiteral("/p10.png"));
  }

  void progressPaintsOnlyWorkLongEnoughToSee() {
    QWidget window;
    QProgressBar bar(&window);
    bar.setRange(0, 100);
    bar.setValue(0);
    bar.setGeometry(0, 0, 337, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintCount count(&bar);
    PacedProgress progress(&bar);
    // A short command: nothing taken, nothing painted.
    for (int row = 1; row < 200; ++row) progress.Show(row);
    QCOMPARE(bar.value(), 0);
    progress.Show(0);
    QCOMPARE(bar.value(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(count.paints, 0);

    // A long one: painted once it has run 100 ms, then at most once a frame.
    progress.Show(8);
    QTest::qSleep(120);
    progress.Show(16);
    QCOMPARE(bar.value(), 16);
    QCOMPARE(count.paints, 1);
    progress.Show(24);
    QCOMPARE(bar.value(), 16);
    QCOMPARE(count.paints, 1);
    QTest::qSleep(20);
    progress.Show(150);
    QCOMPARE(count.paints, 2);
    QCOMPARE(bar.value(), 100);
    progress.Show(-5);
    QCOMPARE(bar.value(), 0);
    QCOMPARE(count.paints, 3);  // emptied at once

    // Hidden, it follows every value.
    window.hide();
    progress.Show(40);
    QCOMPARE(bar.value(), 40);
    progress.Show(0);
    QCOMPARE(bar.value(), 0);
  }

  void windowFitsTheScreenOrScrolls() {
    const struct {
      QRect available;
      bool scrolls;
    } screens[] = {{{0, 0, 1280, 1024}, false}, {{0, 0, 640, 512}, true}, {{100, 30, 1180, 500}, true}};
    for (const auto& screen : screens) {
      QMainWindow window;
      auto* content = new QWidget;
      content->setFixedSize(714, 577);
      auto* corner = new QPushButton(QStringLiteral("far corner"), content);
      corner->setGeometry(600, 540, 100, 25);
      window.setCentralWidget(content);
      window.menuBar()->addMenu(QStringLiteral("File"));
      window.layout()->setSizeConstraint(QLayout::SetFixedSize);
      QCOMPARE(PlaceWithin(window, screen.available), screen.scrolls);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY2(screen.available.contains(window.frameGeometry()), "inside the available area");
      auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("ClientScroll"));
      QCOMPARE(scroll != nullptr, screen.scrolls);
      QCOMPARE(content->size(), QSize(714, 577));  // the layout inside stays as it is
      if (!screen.scrolls) {
        QVERIFY((window.frameGeometry().center() - screen.available.center()).manhattanLength() <= 4);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        continue;
      }
      QCOMPARE(window.frameGeometry().topLeft(), screen.available.topLeft());
      QVERIFY(window.minimumSize() != window.maximumSize());  // resizable
      // The far corner scrolls into sight as it takes the focus.
      QVERIFY(!scroll->viewport()->rect().contains(corner->mapTo(scroll->viewport(), corner->rect().bottomRight())));
      corner->setFocus();
      scroll->ensureWidgetVisible(corner);
      QVERIFY(scroll->viewport()->rect().contains(corner->mapTo(scroll->viewport(), corner->rect().bottomRight())));
    }
  }

  // A window manager's frame brought inside the area: moved in as little as it takes, no
  // larger than the area; the content's rectangle comes back, inside its frame edges.
  void frameIsFittedInsideTheArea() {
    const QMargins edges(1, 20, 1, 1);
    const struct {
      QRect available, frame, content;
    } cases[] = {
        {{0, 0, 640, 512}, {0, 0, 642, 533}, {1, 20, 638, 491}},           // larger: shrunk to the area
        {{0, 0, 1280, 1024}, {700, 600, 716, 616}, {565, 428, 714, 595}},  // off the far corner: moved in
        {{0, 0, 1280, 1024}, {100, 50, 716, 616}, {101, 70, 714, 595}},    // inside: as it was
        {{100, 30, 1180, 500}, {50, 10, 300, 200}, {101, 50, 298, 179}},   // off the near corner of an area
    };
    for (const auto& c : cases) QCOMPARE(FitFrame(c.frame, edges, c.available), c.content);
  }

  // A tool window beside its owner: on the right where it fits, else on the left, top edges
  // level (kept inside the area) or below the tool windows there, 8 pixels apart; nowhere when
  // neither side has room.
  void toolWindowsGoBesideTheirOwner() {
    const std::vector<QRect> editor = {{1167, 302, 427, 276}};
    const struct {
      QRect owner;
      QSize tool;
      QRect available;
      std::optional<QPoint> place;
      std::vector<QRect> taken = {};
    } cases[] = {
        {{443, 302, 716, 616}, {427, 276}, {0, 0, 1600, 1200}, QPoint(1167, 302)},  // 1158 + 8 + 427 = 1593
        {{283, 214, 716, 616}, {427, 276}, {0, 0, 1280, 1024}, std::nullopt},       // 1433 wide, or from -152
        {{800, 100, 716, 616}, {427, 276}, {0, 0, 1600, 1200}, QPoint(365, 100)},   // left: 800 - 8 - 427
        {{10, 1000, 300, 150}, {427, 276}, {0, 0, 1600, 1200}, QPoint(318, 924)},   // raised to 1200 - 276
        {{10, 10, 300, 150}, {427, 1300}, {0, 0, 1600, 1200}, std::nullopt},        // taller than the area
        {{443, 302, 716, 616}, {406, 154}, {0, 0, 1600, 1200}, QPoint(1167, 586), editor},  // below: 577 + 1 + 8
        {{443, 302, 716, 616}, {406, 154}, {0, 0, 1600, 700}, QPoint(29, 302), editor},  // no room below: left
    };
    for (const auto& c : cases) QCOMPARE(PlaceBeside(c.owner, c.tool, c.available, c.taken), c.place);
  }

  void zoomShowsBothViewsScaled() {
    Surface preview(320, 200), result(320, 200);
    preview.WritePixel(10, 20, 0x445566);
    result.WritePixel(319, 199, 0x112233);
    ZoomWindow zoom(preview, result, nullptr);
    QCOMPARE(zoom.Factor(), 2);
    auto* shownPreview = zoom.findChild<SurfaceImage*>(QStringLiteral("ZoomPreview"));
    auto* shownResult = zoom.findChild<SurfaceImage*>(QStringLiteral("ZoomResult"));
    QVERIFY(shownPreview && shownResult);
    QCOMPARE(shownPreview->size(), QSize(640, 400));
    QVERIFY(shownResult->x() >= shownPreview->x() + 640);  // side by side
    for (int factor : {3, 4, 2}) {
      zoom.findChild<QComboBox*>(QStringLiteral("ZoomFactor"))->setCurrentIndex(factor - 2);
      emit zoom.findChild<QComboBox*>(QStringLiteral("ZoomFactor"))->activated(factor - 2);
      QCOMPARE(zoom.Factor(), factor);
      QCOMPARE(shownResult->size(), QSize(320 * factor, 200 * factor));
    }
    zoom.SetFactor(3);
    // Each view pixel is a 3 x 3 block.
    const QImage previewShot = shownPreview->grab().toImage();
    for (const QPoint at : {QPoint(30, 60), QPoint(32, 62)}) QCOMPARE(previewShot.pixel(at) & 0xFFFFFF, 0x445566u);
    QCOMPARE(previewShot.pixel(33, 60) & 0xFFFFFF, 0xFFFFFFu);
    const QImage resultShot = shownResult->grab().toImage();
    QCOMPARE(resultShot.pixel(959, 599) & 0xFFFFFF, 0x112233u);
    QCOMPARE(resultShot.pixel(956, 599) & 0xFFFFFF, 0xFFFFFFu);
  }

  void zoomReportsTheHoverInViewPixels() {
    Surface preview(320, 200), result(320, 200);
    ZoomWindow zoom(preview, result, nullptr);
    zoom.SetFactor(4);
    QSignalSpy hovered(&zoom, &ZoomWindow::Hovered);
    auto* shown = zoom.findChild<SurfaceImage*>(QStringLiteral("ZoomPreview"));
    const struct {
      QPoint at, view;
    } moves[] = {{{0, 0}, {0, 0}}, {{7, 11}, {1, 2}}, {{1279, 799}, {319, 199}}, {{-1, -5}, {-1, -2}}};
    for (const auto& move : moves) {
      QMouseEvent event(QEvent::MouseMove, QPointF(move.at), shown->mapToGlobal(QPointF(move.at)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(shown, &event);
      QCOMPARE(hovered.takeFirst(), (QVariantList{move.view.x(), move.view.y()}));
    }
  }

  void zoomIsResizableAndScrolls() {
    Surface preview(320, 200), result(320, 200);
    ZoomWindow zoom(preview, result, nullptr);
    zoom.SetFactor(4);
    zoom.resize(300, 200);
    zoom.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zoom));
    QCOMPARE(zoom.size(), QSize(300, 200));
    auto* scroll = zoom.findChild<QScrollArea*>(QStringLiteral("ZoomScroll"));
    QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
  }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
