// The main window as a desktop user reaches for it: keys, focus, drops, the command line,
// remembered folders, the title, status lines, exports, the zoom window, a screen too
// small for it, and repainting no more than what changed.
#include <QAction>
#include <QDir>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "Controls.h"
#include "Fixtures.h"
#include "ScreenFit.h"
#include "Unit1.h"
#include "ZoomWindow.h"

namespace {

// Left half black, right half white: every left cell is the dithered black cell and every
// right cell solid level 3, so the codebook holds two slots and the result matches exactly.
std::uint32_t TwoTone(int x, int) { return x < 160 ? 0x000000 : 0xFFFFFF; }

// Counts the paint events each watched widget receives.
class PaintCounts : public QObject {
 public:
  std::map<QObject*, int> paints;
  void Watch(QWidget* widget) {
    paints[widget] = 0;
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
};

}  // namespace

class Form1DesktopTest : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;

  QString Status() { return Control<QLabel>("StatusPanel0")->text(); }
  QString TwoTonePicture() {
    const QString path = Path("two-tone.bmp");
    if (!QFile::exists(path)) WriteBmp(path, MakePicture(320, 200, TwoTone));
    return path;
  }
  void OpenAndProcess() {
    form->OpenAtStart(TwoTonePicture());
    Control<QPushButton>("Button1")->click();
    Control<QPushButton>("Button3")->click();
    QVERIFY(form->Commands().HasResult());
  }
  void ShowActive() {
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
  }
  void Drop(const QString& file) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    delete data;
  }
  void MoveOver(QWidget* target, int x, int y) {
    const QPointF at(x, y);
    QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }

 private slots:
  void init() {
    QSettings().clear();
    script = BoxScript{};
    MakeForm(script.Seams());
  }

  void menuKeysRunTheirCommands() {
    ShowActive();
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(script.dialogs.size(), size_t(1));
    QCOMPARE(script.dialogs.back().nameFilters, QStringList({"Image file (*.jpg *.jpeg *.bmp *.png *.gif)"}));
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(script.dialogs.back().nameFilters, QStringList({"Raw Data file (*.raw)"}));
    QCOMPARE(script.dialogs.back().mode, QFileDialog::AcceptOpen);
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(script.dialogs.back().mode, QFileDialog::AcceptSave);
    QCOMPARE(script.dialogs.size(), size_t(3));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(script.dialogs.size(), size_t(3));  // no screen yet: nothing to save, no dialog
    OpenAndProcess();
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(script.dialogs.size(), size_t(4));
    QSignalSpy about(Control<QAction>("About1"), &QAction::triggered);
    QTest::keyClick(form.get(), Qt::Key_F1);
    QCOMPARE(about.size(), 1);
    QSignalSpy exit(Control<QAction>("Exit2"), &QAction::triggered);
    script.questionAnswers.push_back(QMessageBox::Discard);  // the work not saved is let go
    QTimer::singleShot(0, form.get(), [this] { QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(exit.size(), 1);
    QCOMPARE(script.questions.size(), size_t(1));  // asked once, not again as the window closes
  }

  void enterPressesTheFocusedButton() {
    ShowActive();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      auto* image = Control<QPushButton>("BitBtn1");
      image->setFocus();
      const size_t before = script.dialogs.size();
      QTest::keyClick(image, key);
      QCOMPARE(script.dialogs.size(), before + 1);
    }
    for (QPushButton* button : Control("ClientArea")->findChildren<QPushButton*>())
      QVERIFY(button->text().indexOf('&') < 0);  // no accelerators
  }

  void everyFocusableControlShowsItsFocus() {
    ShowActive();
    auto* frame = Control<QFocusFrame>("FocusFrame");
    for (const char* name :
         {"Button1", "Edit1", "Button2", "BitBtn5", "Button3", "RadioButton1", "RadioButton2", "CheckBox1", "BitBtn1",
          "BitBtn2", "BitBtn3", "BitBtn4", "Edit2", "UpDown1", "ScrollBar1", "ScrollBar2", "CheckBox2"}) {
      QWidget* control = Control(name);
      const QRect around = QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size()).adjusted(-3, -3, 3, 3);
      form->setFocus();
      QCoreApplication::processEvents();
      const QImage before = form->grab(around).toImage();
      control->setFocus(Qt::TabFocusReason);
      QCoreApplication::processEvents();
      QVERIFY2(control->hasFocus(), name);
      QVERIFY2(form->grab(around).toImage() != before, name);  // something around it shows the focus
      const bool framed = frame->isVisible();
      QVERIFY2(framed == !(qobject_cast<QPushButton*>(control) || qobject_cast<QLineEdit*>(control)), name);
    }
  }

  void everyControlHasATooltip() {
    for (const char* name :
         {"BitBtn1",    "BitBtn2", "BitBtn3", "BitBtn4",      "Button1",      "Button2",     "BitBtn5",   "Button3",
          "Edit1",      "Edit2",   "UpDown1", "RadioButton1", "RadioButton2", "CheckBox1",   "CheckBox2", "ScrollBar1",
          "ScrollBar2", "Image2",  "Image3",  "Image4",       "Image5",       "ProgressBar1"})
      QVERIFY2(!Control(name)->toolTip().isEmpty(), name);
    // The two "Codebook" buttons say which way the codebook goes.
    QVERIFY(Control("BitBtn2")->toolTip().startsWith(QLatin1String("Load")));
    QVERIFY(Control("BitBtn3")->toolTip().startsWith(QLatin1String("Save")));
  }

  void droppedFilesOpenAsTheirCommands() {
    Drop(TwoTonePicture());
    QVERIFY(form->Commands().HasPicture());
    QCOMPARE(form->windowTitle(), QString::fromUtf8("VORN Image Quantizer \u2013 two-tone.bmp"));
    QCOMPARE(Status(), QStringLiteral("Loaded ") + TwoTonePicture());

    // 2048 bytes that are no picture: a codebook, slot 1 all level 3.
    QByteArray codebook(2048, '\0');
    for (int i = 8; i < 16; ++i) codebook[i] = '\xFF';
    QFile file(Path("chars.raw"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(codebook) == 2048);
    file.close();
    Drop(Path("chars.raw"));
    QCOMPARE(form->Work().Codebook[SlotRowOffset(1, 0)], 3);
    QVERIFY(script.errors.empty());

    QVERIFY(file.open(QIODevice::Append) && file.write("x", 1) == 1);
    file.close();
    Drop(Path("chars.raw"));
    QCOMPARE(script.errors.size(), size_t(1));
    QVERIFY(script.errors.back().text.contains(QLatin1String("neither a picture")));
    QVERIFY(form->Commands().HasPicture());  // what was open stays
  }

  // A project dropped opens as Open Project does, asking first about work not yet saved.
  void aDroppedProjectOpensAsAProject() {
    form->OpenAtStart(TwoTonePicture());
    Control<QPushButton>("Button1")->click();  // New codebook: slots 0 and 1
    Control<QPushButton>("Button3")->click();  // Process
    script.answers.push_back(Path("two.vorn"));
    Control<QAction>("SaveProject1")->trigger();
    QVERIFY(!form->Commands().HasUnsavedWork());
    Control<QPushButton>("BitBtn5")->click();  // Clear codebook: unsaved again
    QCOMPARE(form->Work().Codebook[SlotRowOffset(1, 0)], 0);

    Drop(Path("two.vorn"));  // the question cancelled: nothing opens
    QCOMPARE(script.questions.size(), std::size_t{1});
    QVERIFY(form->Commands().HasUnsavedWork());
    script.questionAnswers.push_back(QMessageBox::Discard);
    Drop(Path("two.vorn"));
    QVERIFY(script.errors.empty());
    QVERIFY(!form->Commands().HasUnsavedWork());
    QCOMPARE(form->Work().Codebook[SlotRowOffset(1, 0)], 3);  // slot 1, the white cell, is back
  }

  void commandLine() {
    // The picture named at start opens as "Open Image" opens it.
    form->OpenAtStart(TwoTonePicture());
    QVERIFY(form->Commands().HasPicture());
    QCOMPARE(form->windowTitle(), QString::fromUtf8("VORN Image Quantizer \u2013 two-tone.bmp"));
    form->OpenAtStart(Path("missing.png"));
    QCOMPARE(script.errors.size(), size_t(1));

    // The program itself: --version, --help, and too many pictures.
    auto run = [](const QStringList& arguments, QString* output) {
      QProcess program;
      program.setProcessChannelMode(QProcess::MergedChannels);
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(VORN_QUANTIZER), arguments);
      if (!program.waitForFinished(20000)) return -1;
      *output = QString::fromLocal8Bit(program.readAll());
      return program.exitCode();
    };
    QString output;
    QCOMPARE(run({QStringLiteral("--version")}, &output), 0);
    QVERIFY2(output.contains(QLatin1String("vorn-quantizer 1.")), qPrintable(output));
    QCOMPARE(run({QStringLiteral("--help")}, &output), 0);
    QVERIFY2(output.contains(QLatin1String("PICTURE")), qPrintable(output));
    QVERIFY(run({QStringLiteral("a.png"), QStringLiteral("b.png")}, &output) != 0);
    QVERIFY(run({QStringLiteral("--no-such-option")}, &output) != 0);
  }

  void dialogsStartWhereThatKindWasLast() {
    const QString pictures = home.dir.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(pictures);
    script.answers.push_back(TwoTonePicture());
    Control<QPushButton>("BitBtn1")->click();
    QCOMPARE(script.dialogs.back().directory, pictures);  // nothing remembered yet
    script.answers.push_back(QString());
    Control<QPushButton>("BitBtn2")->click();
    QCOMPARE(script.dialogs.back().directory, pictures);  // another kind

    // The next run starts picture dialogs where the picture came from.
    form = std::make_unique<TForm1>(script.Seams());
    script.answers.push_back(QString());
    Control<QPushButton>("BitBtn1")->click();
    QCOMPARE(script.dialogs.back().directory, dir->path());
    // And lists it under "Open Recent", which opens it again.
    QMenu* recent = Control<QMenu>("OpenRecent1");
    QCOMPARE(recent->actions().size(), 1);
    QCOMPARE(recent->actions().front()->text(), QStringLiteral("two-tone.bmp"));
    recent->actions().front()->trigger();
    QVERIFY(form->Commands().HasPicture());
  }

  // A recent picture that has gone since says so once and leaves the list.
  void aRecentPictureGoneLeavesTheList() {
    form->OpenAtStart(TwoTonePicture());
    QVERIFY(QFile::copy(TwoTonePicture(), Path("other.bmp")));
    form->OpenAtStart(Path("other.bmp"));
    QVERIFY(QFile::remove(Path("other.bmp")));
    QMenu* recent = Control<QMenu>("OpenRecent1");
    QCOMPARE(recent->actions().size(), 2);
    recent->actions().front()->trigger();  // other.bmp, the newest
    QCOMPARE(script.errors.size(), std::size_t{1});
    QVERIFY(script.errors.back().text.contains(QLatin1String("other.bmp")));
    QCOMPARE(recent->actions().size(), 1);
    QCOMPARE(recent->actions().front()->text(), QStringLiteral("two-tone.bmp"));
  }

  // A status line too long for the bar is clipped, and its tooltip gives it whole.
  void aClippedStatusLineHasItWholeInItsTooltip() {
    ShowActive();
    auto* status = Control<QLabel>("StatusPanel0");
    const QString deep = dir->filePath(QString(40, QLatin1Char('d')) + QLatin1Char('/') + QString(40, QLatin1Char('e')));
    QVERIFY(QDir().mkpath(deep));
    const QString picture = deep + QStringLiteral("/two-tone.bmp");
    QVERIFY(QFile::copy(TwoTonePicture(), picture));
    form->OpenAtStart(picture);
    QCOMPARE(Status(), QStringLiteral("Loaded ") + picture);
    QVERIFY(status->fontMetrics().horizontalAdvance(Status()) > status->width());
    QCOMPARE(status->toolTip(), Status());
    form->OpenAtStart(TwoTonePicture());  // a short one: no tooltip
    QVERIFY(status->fontMetrics().horizontalAdvance(Status()) < status->width());
    QVERIFY(status->toolTip().isEmpty());
  }

  // The cell under the pointer is named only while the pointer is over the result: as it
  // leaves, the status line says again what it said before, the summary counted again after
  // a stroke changed the screen.
  void theCellReportGoesWithThePointer() {
    form->OpenAtStart(TwoTonePicture());
    Control<QPushButton>("Button1")->click();
    Control<QPushButton>("Button3")->click();
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 0 SAD 0"));
    QWidget* result = Control("Image4");
    QEvent leave(QEvent::Leave);
    MoveOver(result, 200, 10);  // cell 25,1, in the white half: 20 x 25 cells of slot 1
    QCOMPARE(Status(), QStringLiteral("cell 25,1: slot 1, used 500 times"));
    QApplication::sendEvent(result, &leave);
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 0 SAD 0"));
    // A click puts the chosen slot, 2 (empty, black), into the cell: 32 fat pixels 3 levels off.
    MoveOver(result, 200, 10);
    QTest::mouseClick(result, Qt::LeftButton, {}, QPoint(200, 10));
    QCOMPARE(Status(), QStringLiteral("cell 25,1: slot 2, used 1 time"));
    QApplication::sendEvent(result, &leave);
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 0 SAD 96"));
  }

  // A threshold that is no whole number counts as 0, and New and Append say so beside the summary.
  void aThresholdThatIsNoNumberIsNoted() {
    form->OpenAtStart(TwoTonePicture());
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("abc"));
    Control<QPushButton>("Button1")->click();
    // At 0 every cell takes a slot until all 256 are filled, the two-tone picture's too.
    QCOMPARE(Status(), QStringLiteral("Diff threshold \"abc\" is not a whole number: 0 was used; 256 of 256 slots filled"));
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("\u00a012"));  // a no-break space: no number to New
    Control<QPushButton>("Button1")->click();
    QCOMPARE(Status(),
             QStringLiteral("Diff threshold \"\u00a012\" is not a whole number: 0 was used; 256 of 256 slots filled"));
    Control<QLineEdit>("Edit1")->setText(QStringLiteral(" 12 "));
    Control<QPushButton>("Button1")->click();  // a number, spaces and all: the summary alone
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled"));
  }

  void statusReportsSavesAndTheCodebook() {
    form->OpenAtStart(TwoTonePicture());
    Control<QPushButton>("Button1")->click();
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled"));
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("3"));
    Control<QPushButton>("Button3")->click();
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 3 SAD 0"));
    Control<QPushButton>("Button2")->click();  // the same cells again: nothing new
    QCOMPARE(Status(), QStringLiteral("2 of 256 slots filled, screen 3 SAD 0"));
    script.answers.push_back(Path("chars"));
    Control<QPushButton>("BitBtn3")->click();
    QCOMPARE(Status(), QStringLiteral("Saved chars.raw, 2048 bytes"));
    script.answers.push_back(Path("level"));
    Control<QPushButton>("BitBtn4")->click();
    QCOMPARE(Status(), QStringLiteral("Saved level3.raw, 1000 bytes"));
  }

  void viewsAndTheSheetExportAsPng() {
    OpenAndProcess();
    const struct {
      int item;
      const Surface* surface;
      const char* name;
    } views[] = {{0, &form->Work().SourceView, "source"},
                 {1, &form->Work().PreviewView, "preview"},
                 {2, &form->Work().ResultView, "result"},
                 {3, &form->Work().CodebookView, "codebook"}};
    const QList<QAction*> items = Control<QMenu>("ExportView1")->actions();
    QCOMPARE(items.size(), 6);  // and the error views, the SAD one needing an Optimise
    for (const auto& view : views) {
      script.answers.push_back(Path(view.name));  // ".png" added
      items[view.item]->trigger();
      QVERIFY(script.dialogs.back().proposed.front().endsWith(QLatin1String(view.name) + QLatin1String(".png")));
      const QImage png(Path(view.name) + QLatin1String(".png"));
      QCOMPARE(png.size(), QSize(view.surface->Width(), view.surface->Height()));
      for (const QPoint at : {QPoint(0, 0), QPoint(200, 10), QPoint(view.surface->Width() - 1, 63)})
        QCOMPARE(png.pixel(at) & 0xFFFFFF, view.surface->ReadPixel(at.x(), at.y()));
      QVERIFY(Status().startsWith(QLatin1String("Saved ") + QLatin1String(view.name) + QLatin1String(".png, ")));
    }
    // The seen error view: the processed screen's greys are kept, so it has one, over its legend.
    script.answers.push_back(Path("seen-error"));
    items[5]->trigger();
    QVERIFY(script.dialogs.back().proposed.front().endsWith(QLatin1String("seen-error.png")));
    QCOMPARE(QImage(Path("seen-error.png")).size(), QSize(320, 224));
    script.answers.push_back(Path("sheet.png"));
    Control<QAction>("ExportSheet1")->trigger();
    const QImage sheet(Path("sheet.png"));
    QCOMPARE(sheet.size(), QSize(324, 436));
    QVERIFY(script.errors.empty());
    script.answers.push_back(QString());
    Control<QAction>("ExportSheet1")->trigger();  // cancelled: nothing happens
    QVERIFY(script.errors.empty());
  }

  void zoomFollowsTheWindow() {
    OpenAndProcess();
    Control<QAction>("Zoom1")->trigger();
    auto* zoom = Control<ZoomWindow>("ZoomWindow");
    QVERIFY(zoom->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(zoom));
    auto* zoomed = zoom->findChild<SurfaceImage*>(QStringLiteral("ZoomResult"));
    // The pointer over the preview boxes cell (1, 1) in white, at 2x in the zoom.
    MoveOver(Control("Image3"), 13, 9);
    QCoreApplication::processEvents();
    QImage shown = zoomed->grab().toImage();
    QCOMPARE(shown.pixel(16, 16) & 0xFFFFFF, 0xFFFFFFu);
    QCOMPARE(shown.pixel(18, 18) & 0xFFFFFF, 0x000000u);
    // Over the zoomed preview it points the same way.
    MoveOver(zoom->findChild<SurfaceImage*>(QStringLiteral("ZoomPreview")), 2 * 200, 2 * 100);
    QCoreApplication::processEvents();
    shown = zoomed->grab().toImage();
    QCOMPARE(shown.pixel(400, 192) & 0xFFFFFF, 0xFFFFFFu);
    QCOMPARE(shown.pixel(16, 16) & 0xFFFFFF, 0x000000u);  // the old box has gone
  }

  void tooSmallAScreenScrolls() {
    form->show();
    QVERIFY(PlaceWithin(*form, QRect(0, 0, 640, 512)));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(QRect(0, 0, 640, 512).contains(form->frameGeometry()));
    auto* scroll = Control<QScrollArea>("ClientScroll");
    QCOMPARE(scroll->widget()->objectName(), QStringLiteral("ClientArea"));
    QCOMPARE(Control("Button3")->geometry(), QRect(144, 536, 129, 17));  // the layout inside is unchanged
    for (QWidget* control : scroll->widget()->findChildren<QWidget*>()) {
      if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(form.get())) continue;
      // The whole control, not only an edit field's cursor, which is all ensureWidgetVisible brings in.
      const QPoint centre = control->mapTo(scroll->widget(), control->rect().center());
      scroll->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1, control->height() / 2 + 1);
      const QRect seen(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
      QVERIFY2(scroll->viewport()->rect().contains(seen), qPrintable(control->objectName()));
    }
    // The status bar stays in sight below the scroll area, as wide as the window.
    auto* status = Control<QStatusBar>("StatusBar1");
    QCOMPARE(status->parentWidget(), form.get());
    QVERIFY(status->isVisible());
    QCOMPARE(status->width(), form->width());
    QCOMPARE(status->geometry().bottom(), form->height() - 1);
    QVERIFY(status->y() >= scroll->geometry().bottom());
    QCOMPARE(scroll->widget()->size(), QSize(714, 558));  // the content without it
    // A screen it fits keeps it as it was: fixed size, centred.
    auto fitted = std::make_unique<TForm1>(script.Seams());
    QVERIFY(!PlaceWithin(*fitted, QRect(0, 0, 1280, 1024)));
    QVERIFY(!fitted->findChild<QScrollArea*>(QStringLiteral("ClientScroll")));
    QCOMPARE(fitted->minimumSize(), fitted->maximumSize());
  }

  void onlyWhatChangedIsRepainted() {
    OpenAndProcess();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    PaintCounts counts;
    for (const char* name : {"Image2", "Image3", "Image4", "Image5", "ProgressBar1"}) counts.Watch(Control(name));
    auto paintsOf = [&](const char* name) { return counts.paints[Control(name)]; };

    MoveOver(Control("Image3"), 13, 9);
    QCoreApplication::processEvents();
    QCOMPARE(paintsOf("Image4"), 1);
    for (const char* name : {"Image2", "Image3", "Image5", "ProgressBar1"}) QCOMPARE(paintsOf(name), 0);
    MoveOver(Control("Image3"), 14, 10);  // the same cell: nothing to paint
    QCoreApplication::processEvents();
    QCOMPARE(paintsOf("Image4"), 1);

    // A scroll step: the source and the preview, no progress flicker.
    form->OpenAtStart(Path("wide.bmp"));  // missing: an error box, nothing else
    QVERIFY(WriteBmp(Path("wide.bmp"), MakePicture(400, 200, TwoTone)));
    form->OpenAtStart(Path("wide.bmp"));
    QCoreApplication::processEvents();
    for (auto& entry : counts.paints) entry.second = 0;
    Control<QScrollBar>("ScrollBar1")->setValue(-1);
    QCoreApplication::processEvents();
    QCOMPARE(paintsOf("Image2"), 1);
    QCOMPARE(paintsOf("Image3"), 1);
    for (const char* name : {"Image4", "Image5"}) QCOMPARE(paintsOf(name), 0);
    QVERIFY(paintsOf("ProgressBar1") <= 1);  // at most emptied once, never stepped
    QCOMPARE(Control<QProgressBar>("ProgressBar1")->value(), 0);
  }

  // Process draws the result afresh, without the box; pointing at the same cell again must
  // paint the box there again, not take it as already shown.
  void hoverBoxShowsAgainAfterTheResultIsDrawnAfresh() {
    OpenAndProcess();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    MoveOver(Control("Image3"), 13, 9);
    QCoreApplication::processEvents();
    Control<QPushButton>("Button3")->click();  // Process again
    QCoreApplication::processEvents();
    QCOMPARE(form->Work().ResultView.ReadPixel(8, 8), 0x000000u);  // no box in the redrawn result
    PaintCounts counts;
    counts.Watch(Control("Image4"));
    MoveOver(Control("Image3"), 13, 9);
    QCoreApplication::processEvents();
    QCOMPARE(form->Work().ResultView.ReadPixel(8, 8), 0xFFFFFFu);
    QCOMPARE(counts.paints[Control("Image4")], 1);
  }
};

QTEST_MAIN(Form1DesktopTest)
#include "Form1DesktopTest.moc"
