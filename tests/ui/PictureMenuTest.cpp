// The main window's Picture menu and "Picture" dialog, driven through their own items
// and controls: each change is shown at once, and the dithers stay in step with the
// window's two radio buttons.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Fixtures.h"
#include "PictureDialog.h"
#include "Unit1.h"

// Triggers menu items and moves controls, then reads pixels and command state back from the form.
// A typical test opens a generated picture, changes the frame, dither or tone, and checks the
// source or preview view in the next statement. Nothing waits in between, so redrawing has to be
// finished when the trigger, click or setValue returns. Expected values assume a 320 x 200 view
// and the form's starting state, actual size with the ordered 4 x 4 dither, unless a test sets
// something else first.
class PictureMenuTest : public FormTest {
  Q_OBJECT

 private:
  QAction* Item(const char* name) { return Control<QAction>(name); }
  bool Checked(const char* name) { return Item(name)->isChecked(); }
  // The source view shows the picture as framed, in its own colours; the preview view shows it
  // after tone and dither, reduced to the screen's levels.
  Colour Source(int x, int y) { return form->Work().SourceView.ReadPixel(x, y); }
  Colour Preview(int x, int y) { return form->Work().PreviewView.ReadPixel(x, y); }

  void Open(const Picture& picture) {
    const QString path = dir->filePath(QStringLiteral("picture.bmp"));
    QVERIFY(WriteBmp(path, picture));
    // The path has to be queued before the trigger, because the open item takes its file name
    // while it runs. The PictureLoaded check then shows that the answer was used.
    script.answers.push_back(path);
    Item("OpenImage1")->trigger();
    QVERIFY(form->Work().PictureLoaded);
  }
  // A one-pixel red border around white.
  static Picture Bordered(int width, int height) {
    return MakePicture(width, height, [=](int x, int y) {
      return x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 0xFF0000u : 0xFFFFFFu;
    });
  }

 private slots:
  void menuBetweenFileAndAbout() {
    OpenMenus(*form);
    const QList<QAction*> bar = form->menuBar()->actions();
    // The count is checked before bar[2] is read: a failing QCOMPARE leaves the test at once, so
    // the index stays within the list.
    QCOMPARE(bar.size(), 6);  // File, Edit, Picture, Codebook, View, About
    QCOMPARE(bar[2]->menu()->objectName(), QStringLiteral("Picture1"));
    QCOMPARE(bar[2]->text(), QStringLiteral("&Picture"));
    QStringList items;
    for (QAction* action : bar[2]->menu()->actions())
      if (!action->isSeparator()) items << action->objectName() + QLatin1Char('=') + action->text();
    // Joining object name and caption checks the order, the wiring and the wording of the items in
    // one comparison.
    QCOMPARE(items,
             QStringList({"ActualSize1=&Actual size", "Fit1=F&it", "Fill1=Fi&ll", "Tone1=&Tone…", "DitherNone1=&None",
                          "DitherOrdered41=&Ordered 4 × 4", "DitherOrdered81=Ordered &8 × 8",
                          "DitherFloydSteinberg1=&Floyd–Steinberg", "DitherAtkinson1=At&kinson"}));
    QVERIFY(Checked("ActualSize1"));
    QVERIFY(Checked("DitherOrdered41"));
    QVERIFY(!Checked("Fit1"));
  }

  void dithersInStepWithTheRadioButtons() {
    auto* none = Control<QRadioButton>("RadioButton1");
    auto* ordered = Control<QRadioButton>("RadioButton2");
    // Floyd–Steinberg has no radio button, so both must end up unchecked, a state that clicking
    // alone cannot reach in an exclusive pair.
    Item("DitherFloydSteinberg1")->trigger();
    QCOMPARE(form->Commands().Kind(), DitherKind::FloydSteinberg);
    QVERIFY(!none->isChecked());
    QVERIFY(!ordered->isChecked());
    ordered->click();
    QCOMPARE(form->Commands().Kind(), DitherKind::Ordered4);
    QVERIFY(Checked("DitherOrdered41"));
    QVERIFY(!Checked("DitherFloydSteinberg1"));
    Item("DitherNone1")->trigger();
    QVERIFY(none->isChecked());
    QVERIFY(!ordered->isChecked());
    // Atkinson clears both buttons first. Without it RadioButton1 would still be checked and the
    // kind already None, so the click would prove nothing.
    Item("DitherAtkinson1")->trigger();
    none->click();  // chosen again from nothing checked
    QCOMPARE(form->Commands().Kind(), DitherKind::None);
    QVERIFY(Checked("DitherNone1"));
  }

  void framesShowAtOnce() {
    Open(Bordered(160, 50));
    QCOMPARE(Source(0, 50), 0xFFFFFFu);  // Actual size: the start-up white below the picture
    Item("Fit1")->trigger();
    QVERIFY(Checked("Fit1"));
    // Fit takes the smaller of 320 / 160 = 2 and 200 / 50 = 4. The picture becomes 320 x 100,
    // leaving (200 - 100) / 2 = 50 black rows above it. The border is now two pixels thick, so (2,
    // 52) is the first white one inside.
    QCOMPARE(Source(0, 49), 0x000000u);  // twice the size, from row 50, black around
    QCOMPARE(Source(0, 50), 0xFF0000u);
    QCOMPARE(Source(2, 52), 0xFFFFFFu);
    Item("Fill1")->trigger();
    // Four times the size, 640 x 200, shown from its middle.
    auto* across = Control<QScrollBar>("ScrollBar1");
    // Fill takes the larger factor, 4, so 640 - 320 = 320 columns do not fit. The bar holds the
    // picture's left edge relative to the view: 0 to -320, with the middle at -160.
    QCOMPARE(across->minimum(), -320);
    QCOMPARE(across->value(), -160);
    // Row 3 is the last of the four rows covering the top border; row 100 comes from source row
    // 25, inside it.
    QCOMPARE(Source(0, 3), 0xFF0000u);
    QCOMPARE(Source(0, 100), 0xFFFFFFu);
    across->setValue(-320);
    // At the far right, view column 316 is column 636 of the enlarged picture, and 636 / 4 = 159
    // is the source's last column, the red one.
    QCOMPARE(Source(316, 100), 0xFF0000u);
    Item("ActualSize1")->trigger();
    QCOMPARE(across->value(), 0);
    // Framing only changes the view; the loaded picture keeps its own size.
    QCOMPARE(form->Work().SourcePicture.width, 160);
  }

  void toneDialogShowsEachMoveAtOnce() {
    // With no dither a flat grey gives one flat level, so a single preview pixel stands for the
    // whole picture.
    Control<QRadioButton>("RadioButton1")->click();
    Open(MakePicture(320, 200, [](int, int) { return 0x646464u; }));  // grey 100: level 1
    QCOMPARE(Preview(0, 0), 0x444444u);
    Item("Tone1")->trigger();
    auto* dialog = Control<PictureDialog>("PictureDialog");
    QVERIFY(dialog->isVisible());
    // The dialog must not be modal: the main window stays usable while it is open.
    QVERIFY(!dialog->isModal());
    Control<QSlider>("Brightness")->setValue(50);  // a quarter of the range more: 164, level 2
    QCOMPARE(Preview(0, 0), 0x6C6C6Cu);
    QCOMPARE(form->Commands().Tone().brightness, 50);
    // Each slider returns to 0 before the next one moves, so the preview shows one setting's
    // effect at a time.
    Control<QSlider>("Brightness")->setValue(0);
    Control<QSlider>("Gamma")->setValue(100);  // gamma 5: 255 * (100 / 255)^0.2 = 211, level 3
    QCOMPARE(form->Commands().Tone().gamma, 5.0);
    QCOMPARE(Preview(0, 0), 0x959595u);
    Control<QSlider>("Gamma")->setValue(0);
    Control<QCheckBox>("AutoLevels")->click();
    QVERIFY(form->Commands().Tone().autoLevels);
    Control<QSlider>("Contrast")->setValue(-100);  // flat middle grey: 128, level 2
    QCOMPARE(Preview(0, 0), 0x6C6C6Cu);
    // Reset has to reach three places: the stored tone, the dialog's controls and the preview,
    // which returns to level 1.
    Control<QPushButton>("ResetTone")->click();
    QCOMPARE(form->Commands().Tone().contrast, 0);
    QVERIFY(!form->Commands().Tone().autoLevels);
    QCOMPARE(Control<QSlider>("Contrast")->value(), 0);
    QCOMPARE(Preview(0, 0), 0x444444u);
    // Leaves one setting away from its default before closing, so that reopening can show whether
    // the dialog reads the stored tone or starts afresh.
    Control<QCheckBox>("AutoLevels")->click();
    dialog->close();
    // Opened again, it shows what the conversion holds.
    Item("Tone1")->trigger();
    QVERIFY(Control<QCheckBox>("AutoLevels")->isChecked());
    QCOMPARE(Control<QSlider>("Gamma")->value(), 0);
  }

  void strengthSliderScalesTheDither() {
    Control<QRadioButton>("RadioButton1")->click();
    // The varied greys give the dither something to change. At (10, 5) the sum is 70 + 65 = 135,
    // or 0x87, and the multiplication copies it into all three channels: 0x878787.
    Open(MakePicture(320, 200, [](int x, int y) { return ((x * 7 + y * 13) & 0xFF) * 0x010101u; }));
    // The undithered preview is copied, all 320 x 200 = 64000 pixels, because the view is redrawn
    // afterwards.
    const std::vector<std::uint32_t> none(form->Work().PreviewView.Bits(), form->Work().PreviewView.Bits() + 64000);
    Item("DitherFloydSteinberg1")->trigger();
    // Shows that the dither does alter this picture; otherwise the equality at strength 0 would
    // hold even if the slider did nothing.
    QVERIFY(!std::equal(none.begin(), none.end(), form->Work().PreviewView.Bits()));
    Item("Tone1")->trigger();
    QCOMPARE(Control<QSlider>("DitherStrength")->value(), 100);
    Control<QSlider>("DitherStrength")->setValue(0);
    QCOMPARE(form->Commands().DitherStrength(), 0);
    QVERIFY(std::equal(none.begin(), none.end(), form->Work().PreviewView.Bits()));
  }

  // The strength slider, its caption and its figure can be moved only for a dither it scales.
  void strengthSliderOnlyForTheDithersItScales_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("applies");
    QTest::newRow("none") << "DitherNone1" << false;
    QTest::newRow("ordered 4 x 4") << "DitherOrdered41" << false;
    QTest::newRow("ordered 8 x 8") << "DitherOrdered81" << true;
    QTest::newRow("Floyd-Steinberg") << "DitherFloydSteinberg1" << true;
    QTest::newRow("Atkinson") << "DitherAtkinson1" << true;
  }
  void strengthSliderOnlyForTheDithersItScales() {
    QFETCH(QString, item);
    QFETCH(bool, applies);
    // Choosing the dither before opening the dialog tests the state it starts in; the second
    // choice further down tests that an open dialog follows the menu.
    Item(item.toLatin1().constData())->trigger();
    Item("Tone1")->trigger();
    auto* slider = Control<QSlider>("DitherStrength");
    QCOMPARE(slider->isEnabled(), applies);
    for (QLabel* label : slider->parentWidget()->findChildren<QLabel*>())
      if (label->buddy() == slider) QCOMPARE(label->isEnabled(), applies);
    // Chosen while the dialog is open, the other way round.
    Item(applies ? "DitherOrdered41" : "DitherAtkinson1")->trigger();
    QCOMPARE(slider->isEnabled(), !applies);
  }

  void gammaSliderRunsFromAFifthToFive() {
    // The scale is logarithmic, 5 to the power position / 100, so equal moves either side of 0
    // give reciprocal gammas. QCOMPARE allows doubles a small relative error, so computed powers
    // need not match exactly.
    QCOMPARE(PictureDialog::GammaAt(-100), 0.2);
    QCOMPARE(PictureDialog::GammaAt(0), 1.0);
    QCOMPARE(PictureDialog::GammaAt(100), 5.0);
    QCOMPARE(PictureDialog::GammaPosition(1.0), 0);
    // Positions are whole steps, so converting back is only approximate: 43 gives a gamma of about
    // 1.998, not 2.
    QCOMPARE(PictureDialog::GammaPosition(2.0), 43);  // 100 * ln 2 / ln 5 = 43.07
    QCOMPARE(PictureDialog::GammaPosition(0.2), -100);
  }
};

QTEST_MAIN(PictureMenuTest)
#include "PictureMenuTest.moc"
