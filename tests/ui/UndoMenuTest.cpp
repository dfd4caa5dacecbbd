// Edit > Undo and Redo in the window: between File and Picture, named for the step each would
// take, enabled only while there is one, reached by Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, and the
// views showing the work as it was.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include "Fixtures.h"
#include "Unit1.h"

namespace {

// Left half black, right half white: New stores the black cell (slot 0) and the white one (slot 1).
std::uint32_t TwoTone(int x, int) { return x < 160 ? 0x000000 : 0xFFFFFF; }

// The pixels are copied out, so a snapshot stays as it was while later steps redraw the surface,
// and two snapshots can be compared by value.
std::vector<std::uint32_t> Pixels(const Surface& surface) {
  return std::vector<std::uint32_t>(surface.Bits(), surface.Bits() + surface.Width() * surface.Height());
}

}  // namespace

// Qt Test runs the private slots as test cases, in the order declared; Item and Open stand outside
// that section and are only called by them.
class UndoMenuTest : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;

  QAction* Item(const char* name) { return Control<QAction>(name); }
  void Open() {
    const QString path = Path("two-tone.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, TwoTone)));
    // The path has to be queued before the click, which takes it as the answer to its file
    // question.
    script.answers.push_back(path);
    Control<QPushButton>("BitBtn1")->click();
  }

 private slots:
  void theEditMenuStandsBetweenFileAndPicture() {
    QStringList titles;
    for (QAction* menu : form->menuBar()->actions()) titles << menu->text();
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(titles.mid(0, 3), (QStringList{"&File", "&Edit", "&Picture"}));
    // The items are made when their menu first opens, so this comes before they are read by
    // position.
    OpenMenus(*form);
    const QList<QAction*> items = Control<QMenu>("Edit1")->actions();
    QCOMPARE(items.at(0), Item("Undo1"));
    QCOMPARE(items.at(1), Item("Redo1"));
    QCOMPARE(Item("Undo1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(Item("Redo1")->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                              QKeySequence(QStringLiteral("Ctrl+Y"))}));
  }

  void theItemsNameTheStepAndAreEnabledOnlyWhenThereIsOne() {
    QCOMPARE(Item("Undo1")->text(), QStringLiteral("&Undo"));
    QVERIFY(!Item("Undo1")->isEnabled());
    QVERIFY(!Item("Redo1")->isEnabled());
    Open();
    QVERIFY(!Item("Undo1")->isEnabled());      // opening a picture is no step
    Control<QPushButton>("Button1")->click();  // New codebook
    QCOMPARE(Item("Undo1")->text(), QStringLiteral("&Undo New codebook"));
    QVERIFY(Item("Undo1")->isEnabled());
    Control<QPushButton>("Button3")->click();  // Process
    QCOMPARE(Item("Undo1")->text(), QStringLiteral("&Undo Process"));
    // Undo moves Process across: Undo now names the step before it, and Redo names the one just
    // taken back.
    Item("Undo1")->trigger();
    QCOMPARE(Item("Undo1")->text(), QStringLiteral("&Undo New codebook"));
    QCOMPARE(Item("Redo1")->text(), QStringLiteral("&Redo Process"));
    QVERIFY(Item("Redo1")->isEnabled());
    Item("Undo1")->trigger();
    QVERIFY(!Item("Undo1")->isEnabled());
    // With both steps taken back, Redo names the earlier one, since steps are redone in the order
    // they were first done.
    QCOMPARE(Item("Redo1")->text(), QStringLiteral("&Redo New codebook"));
  }

  void theKeysUndoAndRedoAndTheViewsFollow() {
    Open();
    const std::vector<std::uint32_t> emptyCodebook = Pixels(form->Work().CodebookView);
    const std::vector<std::uint32_t> blankResult = Pixels(form->Work().ResultView);
    Control<QPushButton>("Button1")->click();
    Control<QPushButton>("Button3")->click();
    const std::vector<std::uint32_t> processed = Pixels(form->Work().ResultView);
    const std::vector<std::uint32_t> filledCodebook = Pixels(form->Work().CodebookView);
    // Without this, a Process that drew nothing would let the later comparisons of the result view
    // pass whatever the keys did.
    QVERIFY(processed != blankResult);
    // Shortcuts fire only in the active window, so the keys must wait until it is.
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!form->Commands().HasResult());
    QCOMPARE(Pixels(form->Work().ResultView), blankResult);
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    // Entry 4 of row 0 belongs to the white cell; slot 0 is black, zero whether filled or empty,
    // and could not show the undo.
    QCOMPARE(form->Work().Codebook[0 + 128 * 0 + 4], std::uint8_t{0});  // slot 1 empty again
    QCOMPARE(Pixels(form->Work().CodebookView), emptyCodebook);
    QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
    // The snapshot was taken after Process, so this also relies on Process leaving the codebook
    // view unchanged.
    QCOMPARE(Pixels(form->Work().CodebookView), filledCodebook);
    // Ctrl+Y redid the first step and Ctrl+Shift+Z redoes the second, so both Redo keys are tried.
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(form->Commands().HasResult());
    QCOMPARE(Pixels(form->Work().ResultView), processed);
  }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT is included below.
QTEST_MAIN(UndoMenuTest)
#include "UndoMenuTest.moc"
