// The screens overview and Open Pictures as Screens in the window: the screens holding work
// named after their pictures, a click choosing a screen, only a changed screen repainted,
// Play stepping through the screens holding work, Show Source, and the rate kept.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QToolTip>
#include <QtTest>

#include "Controls.h"
#include "Fixtures.h"
#include "ScreensWindow.h"
#include "Unit1.h"

namespace {

// Stripes whose width `seed` sets, so that every picture maps differently.
std::function<std::uint32_t(int, int)> Stripes(int seed) {
  return [seed](int x, int y) { return ((x / (seed + 2) + y / 5) % 2) ? 0xFFFFFFu : 0x202020u * (seed % 4 + 1); };
}

}  // namespace

class ScreensTest : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;

  QString At(const QString& name) { return dir->filePath(name); }
  QString Picture(int seed) {
    const QString path = At(QStringLiteral("p%1.bmp").arg(seed));
    if (!QFile::exists(path)) WriteBmp(path, MakePicture(320, 200, Stripes(seed)));
    return path;
  }
  // Pictures 1 to 3 into screens 0 to 2 through File > Open Folder as Screens.
  void ThreeScreens() {
    QDir().mkpath(Path("folder"));
    for (int seed : {3, 1, 2}) QFile::copy(Picture(seed), At(QStringLiteral("folder/p%1.bmp").arg(seed)));
    script.answers.push_back(Picture(1));
    Control<QPushButton>("BitBtn1")->click();
    Control<QPushButton>("Button1")->click();  // New codebook
    script.answers.push_back(Path("folder"));
    Control<QAction>("OpenFolderAsScreens1")->trigger();
  }
  ScreensWindow* Overview() {
    Control<QAction>("Screens1")->trigger();
    return form->Screens();
  }
  void Click(ScreensWindow* w, int screen) {
    const QPoint at = w->TileRect(screen).center();
    QTest::mouseClick(w->Grid(), Qt::LeftButton, {}, at);
  }

 private slots:
  void aFolderGoesIntoScreensInNameOrderAsOneStep() {
    ThreeScreens();
    QVERIFY(script.errors.empty());
    QCOMPARE(form->Commands().Screen(), 2);  // the last stays shown
    for (int n = 0; n < 3; ++n) QCOMPARE(form->Commands().SourceName(n), QStringLiteral("p%1.bmp").arg(n + 1).toStdString());
    QVERIFY(!form->Commands().HoldsWork(3));
    QCOMPARE(form->Commands().UndoName(), std::string("Open Pictures as Screens"));
  }

  void aPictureThatFailsStopsTheRunWithAnError() {
    script.answers.push_back(Picture(1));
    Control<QPushButton>("BitBtn1")->click();
    Control<QPushButton>("Button1")->click();
    QDir().mkpath(Path("bad"));
    QFile::copy(Picture(2), Path("bad/a.bmp"));
    QFile broken(Path("bad/b.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n", 8);
    broken.close();
    script.answers.push_back(Path("bad"));
    Control<QAction>("OpenFolderAsScreens1")->trigger();
    QCOMPARE(script.errors.size(), std::size_t{1});
    QVERIFY(script.errors[0].text.contains(QStringLiteral("b.png")));
    QVERIFY(form->Commands().HoldsWork(0));
    QVERIFY(!form->Commands().HoldsWork(1));
  }

  void theOverviewNamesTheScreensAndAClickChoosesOne() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    QVERIFY(w && w->isVisible());
    Click(w, 1);
    QCOMPARE(form->Commands().Screen(), 1);
    QCOMPARE(Control<UpDown>("UpDown1")->Position(), 1);
    // The screen shown in the result is screen 1's.
    const int before = w->TilesRepainted();
    Click(w, 40);  // a screen without work can be chosen too
    QCOMPARE(form->Commands().Screen(), 40);
    QCOMPARE(w->TilesRepainted() - before, 2);  // the old frame and the new
  }

  void onlyAChangedScreenIsRepainted() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    Click(w, 5);
    const int before = w->TilesRepainted();
    Control<QPushButton>("Button3")->click();  // Process into screen 5
    QCOMPARE(w->TilesRepainted() - before, 1);
    QVERIFY(form->Commands().HoldsWork(5));
    const int again = w->TilesRepainted();
    Control<QAction>("Undo1")->trigger();
    QCOMPARE(w->TilesRepainted() - again, 1);
    QVERIFY(!form->Commands().HoldsWork(5));
  }

  void playShowsTheScreensHoldingWorkInTurnAndTheRateIsKept() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    Click(w, 0);
    w->SetRate(50);
    QCOMPARE(QSettings().value(QStringLiteral("screens/fps")).toInt(), 50);
    std::vector<int> shown;
    connect(w, &ScreensWindow::ScreenChosen, this, [&](int n) { shown.push_back(n); });
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Play1")), Qt::LeftButton);
    QVERIFY(w->Playing());
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 5, 3000);
    w->Stop();
    // 1, 2, then back to 0: only the screens holding work, looping.
    QCOMPARE((std::vector<int>(shown.begin(), shown.begin() + 5)), (std::vector<int>{1, 2, 0, 1, 2}));
    // A new window starts at the rate kept.
    ScreensWindow other(form->Commands(), nullptr);
    QCOMPARE(other.Rate(), 50);
  }

  // The keys choose a screen as a click does: a row is 8 screens; at an edge nothing moves.
  void theKeysChooseAScreen_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("left") << 9 << int(Qt::Key_Left) << 8;
    QTest::newRow("right") << 9 << int(Qt::Key_Right) << 10;
    QTest::newRow("up") << 9 << int(Qt::Key_Up) << 1;
    QTest::newRow("down") << 9 << int(Qt::Key_Down) << 17;
    QTest::newRow("home") << 9 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 9 << int(Qt::Key_End) << 63;
    QTest::newRow("left of 0") << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("up from the top row") << 5 << int(Qt::Key_Up) << 5;
    QTest::newRow("down from the last row") << 60 << int(Qt::Key_Down) << 60;
  }
  void theKeysChooseAScreen() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    ScreensWindow* w = Overview();
    Click(w, from);
    QCOMPARE(form->Commands().Screen(), from);
    QVERIFY(w->Grid()->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(w->Grid(), static_cast<Qt::Key>(key));
    QCOMPARE(form->Commands().Screen(), to);
    QCOMPARE(Control<UpDown>("UpDown1")->Position(), to);
  }

  // A tile's name, cut to the tile's width, is given whole by its tooltip.
  void aTilesTooltipNamesItsScreen() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    for (const auto& [screen, text] : {std::pair{1, "Screen 1: p2.bmp"}, std::pair{40, "Screen 40"}}) {
      const QPoint at = w->TileRect(screen).center();
      QHelpEvent help(QEvent::ToolTip, at, w->Grid()->mapToGlobal(at));
      QApplication::sendEvent(w->Grid(), &help);
      QTRY_COMPARE(QToolTip::text(), QString::fromLatin1(text));
    }
  }

  // On a screen too small for the whole grid (the test's is 800 pixels wide, the grid 832)
  // the window still fits, its grid scrolling, and a screen can still be clicked.
  void theOverviewFitsASmallScreen() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->screen()->availableGeometry().contains(w->geometry()));
    QVERIFY(w->findChild<QPushButton*>(QStringLiteral("Play1"))->isVisible());
    // The current screen scrolls into sight, chosen by a click or by its keys.
    const QWidget* viewport = w->Grid()->parentWidget();
    const auto inSight = [&](int screen) {
      const QRect tile = w->TileRect(screen);
      return QRect(QPoint(), viewport->size()).contains(QRect(w->Grid()->mapTo(viewport, tile.topLeft()), tile.size()));
    };
    QVERIFY(inSight(2));  // the current one, the last picture's
    Click(w, 63);
    QCOMPARE(form->Commands().Screen(), 63);
    QVERIFY(inSight(63));
    QTest::keyClick(w->Grid(), Qt::Key_Home);
    QVERIFY(inSight(0));
  }

  // Escape closes the overview and the zoom window, as it closes the dialogs; the overview
  // stops playing.
  void escapeClosesTheToolWindows() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    w->Play();
    QTest::keyClick(w->Grid(), Qt::Key_Escape);  // from the grid, which has the focus
    QVERIFY(!w->isVisible());
    QVERIFY(!w->Playing());
    Control<QAction>("Zoom1")->trigger();
    auto* zoom = form->findChild<QWidget*>(QStringLiteral("ZoomWindow"));
    QVERIFY(zoom && zoom->isVisible());
    QTest::keyClick(zoom, Qt::Key_Escape);
    QVERIFY(!zoom->isVisible());
  }

  // Every button and label of the overview has a mnemonic of its own, playing or not.
  void theMnemonicsDiffer() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    for (const bool playing : {false, true}) {
      if (playing) w->Play();
      QStringList keys;
      for (QAbstractButton* button : w->findChildren<QAbstractButton*>())
        keys << QKeySequence::mnemonic(button->text()).toString();
      for (QLabel* label : w->findChildren<QLabel*>())
        if (label->buddy()) keys << QKeySequence::mnemonic(label->text()).toString();
      QCOMPARE(keys.size(), 3);  // Play or Stop, Show Source, and Rate for its box
      keys.removeDuplicates();
      QCOMPARE(keys.size(), 3);
    }
    w->Stop();
  }

  void showSourceOpensTheScreensPictureAgain() {
    ThreeScreens();
    ScreensWindow* w = Overview();
    Click(w, 1);
    QPushButton* source = w->findChild<QPushButton*>(QStringLiteral("ShowSource1"));
    QVERIFY(source->isEnabled());
    QTest::mouseClick(source, Qt::LeftButton);
    QVERIFY(script.errors.empty());
    QVERIFY(form->Commands().Scroll().h == 0);
    QCOMPARE(form->Commands().Screen(), 1);
    Click(w, 9);
    QVERIFY(!source->isEnabled());  // nothing to show for a screen without a source
  }
};

QTEST_MAIN(ScreensTest)
#include "ScreensTest.moc"
