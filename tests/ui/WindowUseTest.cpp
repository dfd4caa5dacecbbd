// The main window as a desktop user handles it: the scroll bars' thumbs, the wheel and the
// drag over the source view, the status line after each change, and what the window keeps
// between runs.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest>
#include <map>

#include "Fixtures.h"
#include "Unit1.h"
#include "ZoomWindow.h"

namespace {

// 400 x 250, red = x and blue = y: the source's top-left pixel names the scroll position.
std::uint32_t Ramp(int x, int y) { return std::uint32_t(x % 256) << 16 | std::uint32_t(y); }

// Left half black, right half white: without dither, cells of level 0 on the left and of
// level 3 on the right, 20 columns by 25 rows of each.
std::uint32_t TwoTone(int x, int) { return x < 160 ? 0x000000 : 0xFFFFFF; }

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void SendWheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(100, 100);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

}  // namespace

class WindowUseTest : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;

  const Workspace& Ws() { return form->Work(); }
  QScrollBar* Bar(const char* name) { return Control<QScrollBar>(name); }
  // Where the source shows the picture from, as the view shows it and as the bars and
  // the conversion have it; all three must agree.
  QPoint Shown() {
    const Colour corner = Ws().SourceView.ReadPixel(0, 0);
    const QPoint fromView(-int(corner >> 16), -int(corner & 0xFF));
    const QPoint fromBars(Bar("ScrollBar1")->value(), Bar("ScrollBar2")->value());
    const QPoint fromCommands(form->Commands().Scroll().h, form->Commands().Scroll().v);
    if (fromView != fromBars || fromBars != fromCommands)
      qWarning("view %d,%d bars %d,%d commands %d,%d", fromView.x(), fromView.y(), fromBars.x(), fromBars.y(),
               fromCommands.x(), fromCommands.y());
    return fromView == fromBars && fromBars == fromCommands ? fromView : QPoint(1, 1);
  }
  template <typename W = QWidget>
  static W* Find(TForm1& window, const char* name) {
    W* found = window.findChild<W*>(QLatin1String(name));
    if (!found) {
      OpenMenus(window);  // an item, made when its menu first opens
      found = window.findChild<W*>(QLatin1String(name));
    }
    if (!found) qFatal("no %s", name);
    return found;
  }
  static int ZoomFactorOf(TForm1& window) {
    Find<QAction>(window, "Zoom1")->trigger();
    return Find<ZoomWindow>(window, "ZoomWindow")->Factor();
  }
  QString Status() { return Control<QLabel>("StatusPanel0")->text(); }
  void Press(const char* name) { Control<QPushButton>(name)->click(); }
  void OpenRamp() {
    const QString path = Path("ramp.bmp");
    QVERIFY(WriteBmp(path, MakePicture(400, 250, Ramp)));
    script.answers.push_back(path);
    Control<QPushButton>("BitBtn1")->click();
    QCOMPARE(Bar("ScrollBar1")->minimum(), -80);
    QCOMPARE(Bar("ScrollBar2")->minimum(), -50);
  }

 private slots:
  // The thumb follows the pointer 100 pixels away from the bar, on either side, and stays
  // where it was let go.
  void thumbFollowsThePointerPastTheBar() {
    OpenRamp();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QScrollBar* bar = Bar("ScrollBar1");
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QVERIFY(bar->rect().contains(thumb));
    SendMouse(bar, QEvent::MouseButtonPress, thumb.center(), Qt::LeftButton, Qt::LeftButton);
    const struct {
      QPoint to;
      QPoint shown;
    } moves[] = {{{-100, 116}, {-80, 0}}, {{437, -100}, {0, 0}}, {{-100, -100}, {-80, 0}}};
    for (const auto& move : moves) {
      SendMouse(bar, QEvent::MouseMove, move.to, Qt::NoButton, Qt::LeftButton);
      QCOMPARE(Shown(), move.shown);
    }
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(-100, -100), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Shown(), QPoint(-80, 0));
  }

  // Three lines of 8 pixels a notch; Shift or a sideways wheel scrolls across; a fine wheel
  // adds up its steps; the ends hold.
  void wheelScrollsTheSource() {
    QApplication::setWheelScrollLines(3);
    OpenRamp();
    QWidget* source = Control("Image2");
    const struct {
      QPoint angle;
      Qt::KeyboardModifiers modifiers;
      QPoint shown;
    } turns[] = {
        {{0, -120}, Qt::NoModifier, {0, -24}},   {{0, -120}, Qt::NoModifier, {0, -48}},
        {{0, 120}, Qt::NoModifier, {0, -24}},    {{0, -120}, Qt::ShiftModifier, {-24, -24}},
        {{-120, 0}, Qt::NoModifier, {-48, -24}}, {{0, -240}, Qt::NoModifier, {-48, -50}},
        {{0, 360}, Qt::ShiftModifier, {0, -50}}, {{0, 600}, Qt::NoModifier, {0, 0}},
    };
    for (const auto& turn : turns) {
      SendWheel(source, turn.angle, turn.modifiers);
      QCOMPARE(Shown(), turn.shown);
    }
    // A fine wheel: 24/120 of a notch each time, 4.8 pixels; five make one notch.
    for (int i = 0; i < 5; ++i) SendWheel(source, QPoint(0, -24));
    QCOMPARE(Shown(), QPoint(0, -24));
  }

  // The picture follows the pointer while the left button is down, within its range.
  void dragPansTheSource() {
    OpenRamp();
    QWidget* source = Control("Image2");
    SendMouse(source, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    SendMouse(source, QEvent::MouseMove, {60, 70}, Qt::NoButton, Qt::RightButton);
    SendMouse(source, QEvent::MouseButtonRelease, {60, 70}, Qt::RightButton, Qt::NoButton);
    QCOMPARE(Shown(), QPoint(0, 0));  // not the right button

    SendMouse(source, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    const struct {
      QPoint to, shown;
    } moves[] = {{{60, 70}, {-40, -30}}, {{55, 70}, {-45, -30}}, {{300, 300}, {0, 0}}, {{-500, -500}, {-80, -50}}};
    for (const auto& move : moves) {
      SendMouse(source, QEvent::MouseMove, move.to, Qt::NoButton, Qt::LeftButton);
      QCOMPARE(Shown(), move.shown);
    }
    SendMouse(source, QEvent::MouseButtonRelease, {-500, -500}, Qt::LeftButton, Qt::NoButton);
    SendMouse(source, QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::NoButton);
    QCOMPARE(Shown(), QPoint(-80, -50));  // let go: the pointer moves alone

    // A new drag starts from where the last one left the picture.
    SendMouse(source, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(source, QEvent::MouseMove, {30, 15}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(Shown(), QPoint(-60, -45));
    SendMouse(source, QEvent::MouseButtonRelease, {30, 15}, Qt::LeftButton, Qt::NoButton);
  }

  // A command that cannot run yet opens no box and no dialog, but says why.
  void statusSaysWhyNothingRan() {
    const struct {
      const char* button;
      const char* status;
    } presses[] = {{"Button1", "New codebook: no picture is open"},
                   {"Button2", "Append to codebook: no picture is open"},
                   {"Button3", "Process: no picture is open"},
                   {"BitBtn4", "Save the screen: no screen has been processed yet"}};
    for (const auto& press : presses) {
      Press(press.button);
      QCOMPARE(Status(), QLatin1String(press.status));
    }
    QVERIFY(script.errors.empty());
    QVERIFY(script.dialogs.empty());
  }

  // A new text repaints the status line's label alone, not the bar or the window behind it.
  void statusTextRepaintsOnlyItself() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    struct Paints : QObject {
      std::map<QObject*, QRegion> painted;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted[watched] += static_cast<QPaintEvent*>(event)->region();
        return false;
      }
    } paints;
    QWidget* label = Control("StatusPanel0");
    QWidget* bar = Control("StatusBar1");
    const QList<QWidget*> behind = {bar, Control("ClientArea"), form.get()};
    label->installEventFilter(&paints);
    for (QWidget* watched : behind) watched->installEventFilter(&paints);
    for (const char* text : {"New codebook: no picture is open", "Loaded /a/much/longer/path/to/a/picture.png"}) {
      form->ShowStatus(text);
      QCoreApplication::processEvents();
    }
    QCOMPARE(paints.painted[label], QRegion(label->rect()));
    for (QWidget* watched : behind) {
      const QRect underBar(bar->mapTo(watched, QPoint(0, 0)), bar->size());
      QVERIFY2(!paints.painted[watched].intersects(underBar), qPrintable(watched->objectName()));
    }
  }

  // The summary follows the screen shown and the codebook until another report replaces it.
  void summaryStaysTrue() {
    const QString path = Path("two-tone.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, TwoTone)));
    script.answers.push_back(path);
    Press("BitBtn1");
    Control<QRadioButton>("RadioButton1")->setChecked(true);  // no dither
    Press("Button1");                                         // slot 0 the black cell, slot 1 the white one
    Press("Button3");
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 0 SAD 0"));
    // Screen 1, never processed, names slot 0 everywhere: 500 white cells of 32 fat pixels 3 levels off.
    // Changes in quick succession: the status line follows within a frame of the last.
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("1"));
    QTRY_COMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 1 SAD 48000"));
    Press("BitBtn5");  // cleared: slot 1 black too, so screen 0's right half is off as well
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("0"));
    QTRY_COMPARE(Status(), QStringLiteral("0 of 256 slots filled, screen 0 SAD 48000"));
    Press("Button1");
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 0 SAD 0"));

    // A save's report stays through a change of screen.
    script.answers.push_back(Path("chars.raw"));
    Press("BitBtn3");
    QCOMPARE(Status(), QStringLiteral("Saved chars.raw, 2048 bytes"));
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("1"));
    QTest::qWait(50);
    QCOMPARE(Status(), QStringLiteral("Saved chars.raw, 2048 bytes"));
  }

  // A codebook file is read from its first 2048 bytes; a longer one is named with its size.
  void longCodebookFileIsReported() {
    QByteArray bytes(3000, '\0');
    QFile file(Path("photo.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == 3000);
    file.close();
    script.answers.push_back(Path("photo.jpg"));
    Press("BitBtn2");
    QCOMPARE(Status(), QStringLiteral("photo.jpg: 3000 bytes, its first 2048 read as the codebook"));
    QVERIFY(script.errors.empty());
  }

  // Closed, the program's window keeps its place, the picture options and the zoom factor;
  // the next one starts with them. A first run starts as it always has.
  void optionsAreKeptBetweenRuns() {
    QSettings().clear();
    auto first = NewProgramWindow();
    QCOMPARE(first->Commands().Frame(), FrameMode::Actual);
    QCOMPARE(first->Commands().Kind(), DitherKind::Ordered4);
    QCOMPARE(first->Commands().DitherStrength(), 100);
    QCOMPARE(first->Commands().Tone().gamma, 1.0);
    QCOMPARE(ZoomFactorOf(*first), 2);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    const QRect screen = first->screen()->availableGeometry();
    const QPoint place = screen.topLeft() + QPoint(3, 2);
    first->move(place);
    Find<QAction>(*first, "Fit1")->trigger();
    Find<QAction>(*first, "DitherFloydSteinberg1")->trigger();
    first->PictureDialogChange(ToneSettings{20, -30, 1.5, true});
    first->DitherStrengthChange(60);
    Find<ZoomWindow>(*first, "ZoomWindow")->SetFactor(3);
    const QPoint content = first->geometry().topLeft();
    QVERIFY(content != place);  // inside the frame's edges
    QVERIFY(first->close());
    first.reset();
    // The content's place is kept, which a window manager's frame, known or not yet, leaves alone.
    QCOMPARE(QSettings().value(QStringLiteral("window/position")).toPoint(), content);

    auto second = NewProgramWindow();
    QCOMPARE(second->Commands().Frame(), FrameMode::Fit);
    QCOMPARE(second->Commands().Kind(), DitherKind::FloydSteinberg);
    QCOMPARE(second->Commands().DitherStrength(), 60);
    const ToneSettings& tone = second->Commands().Tone();
    QCOMPARE(tone.brightness, 20);
    QCOMPARE(tone.contrast, -30);
    QCOMPARE(tone.gamma, 1.5);
    QVERIFY(tone.autoLevels);
    QVERIFY(Find<QAction>(*second, "Fit1")->isChecked());
    QVERIFY(Find<QAction>(*second, "DitherFloydSteinberg1")->isChecked());
    QVERIFY(!Find<QRadioButton>(*second, "RadioButton2")->isChecked());
    QVERIFY(!second->Work().PreviewView.Written());  // nothing drawn before a picture
    QVERIFY2(screen.contains(QRect(place, second->frameGeometry().size())), "the test's screen holds the window");
    QCOMPARE(second->pos(), place);
    QCOMPARE(ZoomFactorOf(*second), 3);
  }

  // A kept value that is not of its kind or out of its range is passed over.
  void damagedKeptValuesArePassedOver() {
    QSettings kept;
    kept.clear();
    kept.setValue(QStringLiteral("picture/frame"), 7);
    kept.setValue(QStringLiteral("picture/dither"), -1);
    kept.setValue(QStringLiteral("picture/dither-strength"), QStringLiteral("strong"));
    kept.setValue(QStringLiteral("picture/brightness"), 300);
    kept.setValue(QStringLiteral("picture/gamma"), 0.1);
    kept.setValue(QStringLiteral("zoom/factor"), 9);
    kept.setValue(QStringLiteral("window/position"), QPoint(50000, 50000));
    kept.sync();
    auto window = NewProgramWindow();
    const QPoint centred = window->pos();
    QCOMPARE(window->Commands().Frame(), FrameMode::Actual);
    QCOMPARE(window->Commands().Kind(), DitherKind::Ordered4);
    QCOMPARE(window->Commands().DitherStrength(), 100);
    QCOMPARE(window->Commands().Tone().brightness, 0);
    QCOMPARE(window->Commands().Tone().gamma, 1.0);
    QCOMPARE(ZoomFactorOf(*window), 2);
    kept.clear();
    QCOMPARE(NewProgramWindow()->pos(), centred);  // off every screen: placed as on a first run
  }
};

QTEST_MAIN(WindowUseTest)
#include "WindowUseTest.moc"
