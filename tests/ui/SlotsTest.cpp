// Touching up by hand in the window: painting the result with a slot, picking a cell's slot
// and the status line naming it, the codebook view's drag, context menu, keys and lock marks,
// and the character editor.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>
#include <cstring>

#include "CharacterEditor.h"
#include "Fixtures.h"
#include "Unit1.h"

namespace {

// Left half black, right half white: the left cells name slot 0 (the dithered black cell),
// the right ones slot 1 (all level 3), 500 each.
std::uint32_t TwoTone(int x, int) { return x < 160 ? 0x000000 : 0xFFFFFF; }

std::vector<std::uint32_t> Pixels(const Surface& surface) {
  return std::vector<std::uint32_t>(surface.Bits(), surface.Bits() + surface.Width() * surface.Height());
}

}  // namespace

class SlotsTest : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;
  std::deque<std::optional<int>> slotAnswers;  // answers to the slot dialogs
  const char* menuChoice = nullptr;            // the context menu item chosen, by name
  QStringList menuItems;                       // the last context menu's enabled items

  const Workspace& Ws() { return form->Work(); }
  QString Status() { return Control<QLabel>("StatusPanel0")->text(); }
  void Trigger(const char* name) { Control<QAction>(name)->trigger(); }
  void Mouse(QEvent::Type type, const char* view, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
    QWidget* target = Control(view);
    const QPointF at(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void ContextMenu(const char* view, int x, int y) {
    QWidget* target = Control(view);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(x, y), target->mapToGlobal(QPoint(x, y)));
    QApplication::sendEvent(target, &event);
  }
  void OpenAndProcess() {
    const QString path = Path("two-tone.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, TwoTone)));
    script.answers.push_back(path);
    Control<QPushButton>("BitBtn1")->click();
    Control<QPushButton>("Button1")->click();
    Control<QPushButton>("Button3")->click();
    QVERIFY(form->Commands().HasResult());
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{0});
    QCOMPARE(Ws().ScreenBank[39], std::uint8_t{1});
  }
  const std::uint8_t* Row(int row) { return Ws().ScreenBank + 40 * row; }

 private slots:
  void init() {
    script = BoxScript{};
    slotAnswers.clear();
    menuChoice = nullptr;
    FormSeams seams = script.Seams();
    seams.runSlotsDialog = [this](QInputDialog&) -> std::optional<int> {
      if (slotAnswers.empty()) return std::nullopt;
      const auto answer = slotAnswers.front();
      slotAnswers.pop_front();
      return answer;
    };
    seams.runContextMenu = [this](QMenu& menu) -> QAction* {
      menuItems.clear();
      QAction* chosen = nullptr;
      for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isEnabled()) continue;
        menuItems << action->objectName();
        if (menuChoice && action->objectName() == QLatin1String(menuChoice)) chosen = action;
      }
      return chosen;
    };
    MakeForm(seams);
  }

  void aDragPaintsEveryCellItPasses() {
    OpenAndProcess();
    Mouse(QEvent::MouseButtonRelease, "Image5", 9, 1);  // slot 1 chosen
    // From cell 0,0 to cell 5,2 in one move: the cells on the line between are painted too.
    Mouse(QEvent::MouseButtonPress, "Image4", 1, 1);
    Mouse(QEvent::MouseMove, "Image4", 41, 17, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, "Image4", 41, 17);
    // The line from (1, 1) to (41, 17), walked a pixel across at a time, enters row 1 at x 19
    // and row 2 at x 39: cells 0..2 of row 0, 2..4 of row 1, 4 and 5 of row 2.
    const std::vector<int> row0(Row(0), Row(0) + 7), row1(Row(1), Row(1) + 7), row2(Row(2), Row(2) + 7);
    QCOMPARE(row0, (std::vector<int>{1, 1, 1, 0, 0, 0, 0}));
    QCOMPARE(row1, (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));
    QCOMPARE(row2, (std::vector<int>{0, 0, 0, 0, 1, 1, 0}));
    QCOMPARE(Ws().ResultView.ReadPixel(41, 17), 0x959595u);
    QCOMPARE(Status(), QStringLiteral("cell 5,2: slot 1, used 508 times"));
    // A move without the button pressed paints nothing.
    Mouse(QEvent::MouseMove, "Image4", 60, 60);
    QCOMPARE(Row(7)[7], std::uint8_t{0});
    // The whole drag is one step: one Undo puts every cell back.
    Trigger("Undo1");
    const std::vector<int> undone(Row(0), Row(0) + 7);
    QCOMPARE(undone, (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(Row(2)[5], std::uint8_t{0});
    QCOMPARE(Ws().ResultView.ReadPixel(41, 17), Ws().ResultView.ReadPixel(41, 100));
  }

  void pointingNamesTheCellAndARightClickPicksItsSlot() {
    OpenAndProcess();
    Mouse(QEvent::MouseMove, "Image4", 12 * 8 + 3, 7 * 8 + 5);
    QCOMPARE(Status(), QStringLiteral("cell 12,7: slot 0, used 500 times"));
    ContextMenu("Image4", 300, 100);  // a right-hand cell
    QCOMPARE(Ws().CodebookCursor, 1);
    QCOMPARE(Status(), QStringLiteral("cell 37,12: slot 1, used 500 times"));
    Trigger("FindSlot1");
    QCOMPARE(Status(), QStringLiteral("Slot 1: 500 cells of screen 0 marked"));
    QCOMPARE(Ws().ResultView.ReadPixel(160, 0), 0xFFFFFFu);  // the box of cell 20,0
    QCOMPARE(Ws().ResultView.ReadPixel(0, 0), Ws().ResultSnapshot.ReadPixel(0, 0));
  }

  void draggingASlotMovesItAndThePictureStays() {
    OpenAndProcess();
    const auto before = Pixels(Ws().ResultView);
    Mouse(QEvent::MouseButtonPress, "Image5", 1, 1);     // slot 0
    Mouse(QEvent::MouseButtonRelease, "Image5", 41, 1);  // dropped on slot 5
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{5});       // slot 0 went to 5, slots 1..5 one down
    QCOMPARE(Ws().ScreenBank[39], std::uint8_t{0});
    QCOMPARE(Ws().CodebookCursor, 5);
    QVERIFY(Pixels(Ws().ResultView) == before);
    QCOMPARE(Status(), QStringLiteral("Moved slot 0 to 5"));
    // Pressed at the right edge of slot 5 and let go just over the edge of slot 6: a click.
    Mouse(QEvent::MouseButtonPress, "Image5", 47, 1);
    Mouse(QEvent::MouseButtonRelease, "Image5", 49, 1);
    QCOMPARE(Ws().CodebookCursor, 6);
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{5});
  }

  void theContextMenuRunsTheSlotOperations() {
    OpenAndProcess();
    Mouse(QEvent::MouseButtonRelease, "Image5", 1, 1);  // the cursor on slot 0
    menuChoice = "SlotSwap1";
    ContextMenu("Image5", 9, 1);  // on slot 1
    QCOMPARE(menuItems, QStringList({"SlotEdit1", "SlotSwap1", "SlotMove1", "SlotMerge1", "SlotLock1", "SlotCompact1",
                                     "SlotSort1"}));
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{1});
    QCOMPARE(Ws().ScreenBank[39], std::uint8_t{0});
    QCOMPARE(Ws().CodebookCursor, 1);
    // On the cursor's own slot, the operations needing two slots are not offered.
    menuChoice = "SlotLock1";
    ContextMenu("Image5", 9, 1);
    QCOMPARE(menuItems, QStringList({"SlotEdit1", "SlotLock1", "SlotCompact1", "SlotSort1"}));
    QVERIFY(form->Commands().LockedSlots()[1]);
    // The lock shows as an orange corner of the slot in the codebook view.
    const QImage shown = Control<QWidget>("Image5")->grab().toImage();
    QCOMPARE(shown.pixel(15, 0), 0xFFFF9000u);
    QCOMPARE(shown.pixel(7, 0), QColor::fromRgb(Ws().CodebookView.ReadPixel(7, 0)).rgb());
    menuChoice = "SlotUnlock1";
    ContextMenu("Image5", 9, 1);
    QVERIFY(!form->Commands().LockedSlots()[1]);
  }

  void theCodebookMenuAsksForTheOtherSlot() {
    OpenAndProcess();
    Mouse(QEvent::MouseButtonRelease, "Image5", 9, 1);  // slot 1, the white cell
    slotAnswers = {7};
    Trigger("SwapSlot1");
    QCOMPARE(Ws().ScreenBank[39], std::uint8_t{7});
    QCOMPARE(Ws().CodebookCursor, 7);
    slotAnswers = {0};
    Trigger("MergeSlot1");  // the black cells now name slot 7 too
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{7});
    Trigger("CompactSlots1");
    QCOMPARE(Status(), QStringLiteral("Compact: 1 slots kept"));
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{0});
    slotAnswers = {};
    Trigger("MoveSlot1");  // cancelled: nothing changes
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{0});
  }

  void keysMoveTheCursorAndOpenTheEditor() {
    OpenAndProcess();
    QWidget* codebook = Control("Image5");
    QCOMPARE(codebook->focusPolicy(), Qt::StrongFocus);
    Mouse(QEvent::MouseButtonRelease, "Image5", 1, 1);
    QTest::keyClick(codebook, Qt::Key_Right);
    QCOMPARE(Ws().CodebookCursor, 1);
    QTest::keyClick(codebook, Qt::Key_Down);
    QCOMPARE(Ws().CodebookCursor, 33);
    QTest::keyClick(codebook, Qt::Key_Up);
    QTest::keyClick(codebook, Qt::Key_Left);
    QCOMPARE(Ws().CodebookCursor, 0);
    menuChoice = nullptr;
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), codebook->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(codebook, &key);
    QVERIFY(menuItems.contains(QStringLiteral("SlotEdit1")));
    QTest::keyClick(codebook, Qt::Key_Return);
    auto* editor = form->findChild<CharacterEditor*>(QStringLiteral("CharacterEditor"));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->Slot(), 0);
    editor->close();
  }

  void thePreviewsKeysAddACell() {
    const QString path = Path("two-tone.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, TwoTone)));
    script.answers.push_back(path);
    Control<QPushButton>("BitBtn1")->click();
    QWidget* preview = Control("Image3");
    for (int i = 0; i < 25; ++i) QTest::keyClick(preview, Qt::Key_Right);  // to cell 25,0, in the white half
    QTest::keyClick(preview, Qt::Key_Down);
    QCOMPARE(Status(), QStringLiteral("Preview cell 25,1"));
    QTest::keyClick(preview, Qt::Key_Return);
    Cell white;
    white.fill(3);
    QCOMPARE(form->Commands().Character(0), white);
    QCOMPARE(Ws().CodebookCursor, 1);
  }

  // From the keyboard: the arrows move over the fat pixels, Space paints in the left grey and
  // Shift+Space in the right one, each press one step.
  // The result from the keyboard: the arrow keys move over its cells, each named in the status
  // line, Space puts the chosen slot into the cell, and the menu key chooses the cell's slot.
  void theKeysPaintTheResult() {
    OpenAndProcess();
    QWidget* result = Control("Image4");
    QVERIFY(result->focusPolicy() & Qt::TabFocus);
    Mouse(QEvent::MouseButtonRelease, "Image5", 17, 1);  // the codebook's slot 2, empty
    QCOMPARE(Ws().CodebookCursor, 2);
    for (int i = 0; i < 21; ++i) QTest::keyClick(result, Qt::Key_Right);  // into the white half
    QTest::keyClick(result, Qt::Key_Down);
    QCOMPARE(Status(), QStringLiteral("cell 21,1: slot 1, used 500 times"));
    QTest::keyClick(result, Qt::Key_Space);
    QCOMPARE(Row(1)[21], std::uint8_t{2});
    QCOMPARE(Status(), QStringLiteral("cell 21,1: slot 2, used 1 time"));
    QTest::keyClick(result, Qt::Key_Left);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(result, &menuKey);  // cell 20,1: its slot, 1, is chosen
    QCOMPARE(Ws().CodebookCursor, 1);
    Trigger("Undo1");  // the Space alone
    QCOMPARE(Row(1)[21], std::uint8_t{1});
  }

  // Space or Enter on the result while the mouse paints is left alone, as in the character
  // editor: the drag goes on painting, and stays one step.
  void aKeyDuringADragLeavesTheDragWhole() {
    OpenAndProcess();
    Mouse(QEvent::MouseButtonRelease, "Image5", 9, 1);  // slot 1 chosen
    QWidget* result = Control("Image4");
    Mouse(QEvent::MouseButtonPress, "Image4", 1, 1);  // cell 0,0
    QTest::keyClick(result, Qt::Key_Space);
    QTest::keyClick(result, Qt::Key_Return);
    Mouse(QEvent::MouseMove, "Image4", 17, 1, Qt::LeftButton);  // on to cell 2,0
    Mouse(QEvent::MouseButtonRelease, "Image4", 17, 1);
    const std::vector<int> painted(Row(0), Row(0) + 4);
    QCOMPARE(painted, (std::vector<int>{1, 1, 1, 0}));
    Trigger("Undo1");
    const std::vector<int> undone(Row(0), Row(0) + 4);
    QCOMPARE(undone, (std::vector<int>{0, 0, 0, 0}));
  }

  // The slot commands need a slot chosen, which a full codebook leaves none: each says so
  // in the status line, as Swap Slot always did, rather than doing nothing without a word.
  void slotCommandsWithoutAChosenSlotSaySo_data() {
    QTest::addColumn<QString>("item");
    for (const char* item : {"SwapSlot1", "LockSlot1", "UnlockSlot1", "FindSlot1"}) QTest::newRow(item) << item;
  }
  void slotCommandsWithoutAChosenSlotSaySo() {
    QFETCH(QString, item);
    Trigger("FindSlot1");  // a slot is chosen (0), but nothing is processed
    QCOMPARE(Status(), QStringLiteral("Find Slot in Screen: no screen has been processed yet"));
    const QString path = Path("busy.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, [](int x, int y) { return ((x * 7 + y * 13) & 0xFF) * 0x010101u; })));
    script.answers.push_back(path);
    Control<QPushButton>("BitBtn1")->click();
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("0"));
    Control<QPushButton>("Button1")->click();
    Control<QPushButton>("Button3")->click();
    QCOMPARE(Ws().CodebookCursor, 256);  // full: no slot chosen
    Trigger(item.toLatin1().constData());
    QCOMPARE(Status(), QStringLiteral("Choose a slot in the codebook first"));
    QVERIFY(slotAnswers.empty());
  }

  void theKeysPaintTheCharacter() {
    OpenAndProcess();
    Mouse(QEvent::MouseButtonRelease, "Image5", 9, 1);
    Mouse(QEvent::MouseButtonDblClick, "Image5", 9, 1);  // slot 1, all level 3
    auto* editor = form->findChild<CharacterEditor*>(QStringLiteral("CharacterEditor"));
    QWidget* pixels = editor->findChild<QWidget*>(QStringLiteral("FatPixels"));
    QVERIFY(pixels->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(pixels, Qt::Key_1);  // the left grey, through to the editor
    editor->ChooseLevel(1, 2);
    QTest::keyClick(pixels, Qt::Key_Up);  // on the top row already: stays at pixel 0
    QTest::keyClick(pixels, Qt::Key_Right);
    QTest::keyClick(pixels, Qt::Key_Down);
    QTest::keyClick(pixels, Qt::Key_Space);  // row 1, column 1: pixel 5
    QTest::keyClick(pixels, Qt::Key_Left);
    QTest::keyClick(pixels, Qt::Key_Space, Qt::ShiftModifier);  // pixel 4
    Cell expected;
    expected.fill(3);
    expected[5] = 1;
    expected[4] = 2;
    QCOMPARE(form->Commands().Character(1), expected);
    Trigger("Undo1");  // the last press alone
    expected[4] = 3;
    QCOMPARE(form->Commands().Character(1), expected);
    // Undo and Redo by their keys in the editor's own window.
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(pixels, Qt::Key_Z, Qt::ControlModifier);
    expected[5] = 3;
    QCOMPARE(form->Commands().Character(1), expected);
    QTest::keyClick(pixels, Qt::Key_Y, Qt::ControlModifier);
    expected[5] = 1;
    QCOMPARE(form->Commands().Character(1), expected);
    editor->close();
  }

  void theEditorPaintsTheSlotAndEveryCellNamingIt() {
    OpenAndProcess();
    Mouse(QEvent::MouseButtonRelease, "Image5", 9, 1);
    Mouse(QEvent::MouseButtonDblClick, "Image5", 9, 1);  // slot 1, all level 3
    auto* editor = form->findChild<CharacterEditor*>(QStringLiteral("CharacterEditor"));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->Slot(), 1);
    QCOMPARE(editor->windowTitle(), QString::fromUtf8("Character \u2013 slot 1"));
    QTest::keyClick(editor, Qt::Key_0);
    QCOMPARE(editor->LeftLevel(), 0);
    // A stroke across the top row's four fat pixels (40 screen pixels each) in grey 0.
    QWidget* pixels = editor->findChild<QWidget*>(QStringLiteral("FatPixels"));
    QTest::mousePress(pixels, Qt::LeftButton, {}, QPoint(5, 5));
    for (int x : {50, 90, 130}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), pixels->mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pixels, &move);
    }
    QTest::mouseRelease(pixels, Qt::LeftButton, {}, QPoint(130, 5));
    Cell expected;
    expected.fill(3);
    std::fill_n(expected.begin(), 4, Level{0});
    QCOMPARE(form->Commands().Character(1), expected);
    // The right half of the result, slot 1, shows the black top row at once.
    QCOMPARE(Ws().ResultView.ReadPixel(160, 0), 0x000000u);
    QCOMPARE(Ws().ResultView.ReadPixel(160, 1), 0x959595u);
    // The stroke is one step: undone, the slot is all level 3 again, and the editor shows it.
    Trigger("Undo1");
    Cell white;
    white.fill(3);
    QCOMPARE(form->Commands().Character(1), white);
    QCOMPARE(Ws().ResultView.ReadPixel(160, 0), 0x959595u);
    Trigger("Redo1");
    QCOMPARE(form->Commands().Character(1), expected);

    editor->findChild<QPushButton*>(QStringLiteral("FlipVertically"))->click();
    QCOMPARE(Ws().ResultView.ReadPixel(160, 0), 0x959595u);
    QCOMPARE(Ws().ResultView.ReadPixel(160, 7), 0x000000u);
    editor->findChild<QPushButton*>(QStringLiteral("CopyCharacter"))->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("FFFFFFFFFFFFFF00"));
    editor->findChild<QPushButton*>(QStringLiteral("Invert"))->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("FFFFFFFFFFFFFF00"));
    QCOMPARE(form->Commands().Character(1)[0], Level{0});
    editor->findChild<QPushButton*>(QStringLiteral("PasteCharacter"))->click();
    QCOMPARE(form->Commands().Character(1)[0], Level{3});
    QApplication::clipboard()->setText(QStringLiteral("not a character"));
    editor->findChild<QPushButton*>(QStringLiteral("PasteCharacter"))->click();
    QCOMPARE(script.errors.size(), std::size_t{1});
    QCOMPARE(form->Commands().Character(1)[0], Level{3});
    editor->close();
  }
};

QTEST_MAIN(SlotsTest)
#include "SlotsTest.moc"
