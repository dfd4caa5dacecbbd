// The window's Codebook menu: Optimise (its slot count asked, progress, cancel) and the
// quality report window, driven through the menu with the dialogs answered by a script.
#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "Fixtures.h"
#include "QualityWindow.h"
#include "Unit1.h"

namespace {

// Busy colours over the left half, black on the right: many distinct cells, half the screen black.
std::uint32_t Busy(int x, int y) {
  // Each term is masked to 8 bits before its shift, so a channel that passes 255 wraps round
  // instead of spilling into the next. At (10, 20) the channels are 70 + 60 = 130, 10 * 20 = 200
  // and 10 ^ 20 = 30, giving 0x82C81E.
  return x < 160 ? static_cast<std::uint32_t>(((x * 7 + y * 3) & 0xFF) << 16 | ((x * y) & 0xFF) << 8 | ((x ^ y) & 0xFF))
                 : 0x000000u;
}

}  // namespace

class CodebookMenuTest : public FormTest {
  Q_OBJECT

 private:
  std::deque<std::optional<int>> budgets;  // answers to the slot count
  std::vector<int> asked;                  // the value each slot dialog proposed
  int goOn = -1;                           // keepOptimising answers true this many times (-1: always)
  std::function<void()> during;            // what the user does while Optimise runs, at each question

  void Trigger(const char* name) { Control<QAction>(name)->trigger(); }
  QString Status() { return form->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(); }
  void OpenAndProcess(int threshold) {
    const QString path = dir->filePath(QStringLiteral("busy.bmp"));
    QVERIFY(WriteBmp(path, MakePicture(320, 200, Busy)));
    script.answers.push_back(path);
    form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QString::number(threshold));
    form->findChild<QPushButton*>(QStringLiteral("Button1"))->click();  // New
    form->findChild<QPushButton*>(QStringLiteral("Button3"))->click();  // Process
    QVERIFY(form->Commands().HasTrainingRecord(0));
  }

 private slots:
  void init() {
    script = BoxScript{};
    budgets.clear();
    asked.clear();
    goOn = -1;
    during = nullptr;
    FormSeams seams = script.Seams();
    seams.runSlotsDialog = [this](QInputDialog& dialog) -> std::optional<int> {
      asked.push_back(dialog.intValue());
      if (budgets.empty()) return std::nullopt;
      const auto answer = budgets.front();
      budgets.pop_front();
      return answer;
    };
    seams.keepOptimising = [this] {
      if (during) during();
      return goOn < 0 || goOn-- > 0;
    };
    MakeForm(seams);
  }

  void menuBetweenFileAndAbout() {
    OpenMenus(*form);
    const QList<QAction*> bar = form->menuBar()->actions();
    QCOMPARE(bar.size(), 6);  // File, Edit, Picture, Codebook, View, About
    QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
    QCOMPARE(bar[3]->menu()->objectName(), QStringLiteral("Codebook1"));
    QCOMPARE(bar[3]->text(), QStringLiteral("&Codebook"));
    QCOMPARE(bar[5]->text(), QStringLiteral("&About"));
    QStringList items;
    for (QAction* action : bar[3]->menu()->actions()) items << action->objectName() + QLatin1Char('=') + action->text();
    QCOMPARE(
        items,
        QStringList({QString::fromUtf8("Optimise1=&Optimise…"), QStringLiteral("BestPicture1=&Best Picture"),
                     QStringLiteral("MatchBy1=Matc&h by"), QString::fromUtf8("QualityReport1=&Quality report…"),
                     "=", QString::fromUtf8("SwapSlot1=&Swap Slot…"), QString::fromUtf8("MoveSlot1=&Move Slot…"),
                     QString::fromUtf8("MergeSlot1=Mer&ge Slot…"), "LockSlot1=&Lock Slot", "UnlockSlot1=&Unlock Slot",
                     "CompactSlots1=Com&pact", "SortSlots1=Sor&t by Use", "FindSlot1=&Find Slot in Screen"}));
  }

  void nothingProcessedAsksNothing() {
    // With an answer waiting, a dialog that opened by mistake would go on to optimise rather than
    // cancel.
    budgets.push_back(8);
    Trigger("Optimise1");
    Trigger("QualityReport1");
    QVERIFY(asked.empty());
    QVERIFY(script.errors.empty());
    QVERIFY(Status().startsWith(QLatin1String("Process a screen first")));
    QVERIFY(!form->findChild<QualityWindow*>());
  }

  void optimiseReplacesTheCodebookAndSaysSo() {
    OpenAndProcess(0);  // threshold 0: the first 256 cells, those of the top rows
    const std::uint64_t before = form->Commands().Report().sad;
    QVERIFY(before > 0);
    budgets.push_back(256);
    Trigger("Optimise1");
    QCOMPARE(asked, std::vector<int>({256}));  // proposed: the whole codebook
    const QualityReport after = form->Commands().Report();
    QVERIFY(after.sad < before);
    budgets.push_back(3);
    Trigger("Optimise1");
    const QualityReport three = form->Commands().Report();
    QVERIFY(three.slotsFilled <= 3);
    // The status is the codebook summary: slots filled and the current screen's SAD; three
    // slots serve the one screen worse than 256 did, and the status says by how much.
    QCOMPARE(Status(), QStringLiteral("Optimised: 1 of 1 screen ended worse, by %1 SAD, with nothing gained elsewhere; "
                                      "%2 of 256 slots filled, screen 0 SAD %3")
                           .arg(three.sad - after.sad)
                           .arg(three.slotsFilled)
                           .arg(three.sad));
    const QString noted = Status();
    QTest::qWait(100);  // the summary's pace goes by: the note stays until a later change
    QCOMPARE(Status(), noted);
    // The quality report beside each screen: its SAD before that Optimise, and how many ended worse.
    Trigger("QualityReport1");
    auto* table = form->findChild<QualityWindow*>()->findChild<QTableWidget*>(QStringLiteral("Table1"));
    QCOMPARE(table->horizontalHeaderItem(7)->text(), QStringLiteral("SAD before Optimise"));
    QCOMPARE(table->item(0, 7)->text(), QString::number(after.sad));
    QCOMPARE(table->item(1, 7)->text(), QStringLiteral("1 now worse"));
    // A later change brings the plain summary back: Undo returns the 256-slot codebook.
    Trigger("Undo1");
    QTRY_COMPARE(Status(),
                 QStringLiteral("%1 of 256 slots filled, screen 0 SAD %2").arg(after.slotsFilled).arg(after.sad));
    QVERIFY(script.errors.empty());
  }

  void cancelLeavesEverything() {
    OpenAndProcess(0);
    // A copy, since Work() exposes the live bytes that Optimise would overwrite.
    std::vector<std::uint8_t> codebook(form->Work().Codebook, form->Work().Codebook + kCodebookBytes);
    budgets.push_back(5);
    goOn = 1;  // the second question stops it
    Trigger("Optimise1");
    QVERIFY(std::equal(codebook.begin(), codebook.end(), form->Work().Codebook));
    QVERIFY(Status().startsWith(QLatin1String("Optimise cancelled")));
    budgets.push_back(std::nullopt);  // the slot dialog cancelled: nothing runs
    Trigger("Optimise1");
    QVERIFY(std::equal(codebook.begin(), codebook.end(), form->Work().Codebook));
  }

  // A command asked for while Optimise runs (its progress lets events through) does not run
  // inside the fit, and the status line says why: one Undo then takes back the fit alone.
  void commandsWaitWhileOptimiseRuns() {
    OpenAndProcess(0);
    const std::vector<std::uint8_t> codebook(form->Work().Codebook, form->Work().Codebook + kCodebookBytes);
    QString busy;
    during = [&] {
      form->findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();  // Clear codebook
      busy = Status();
    };
    budgets.push_back(256);
    Trigger("Optimise1");
    during = nullptr;
    QCOMPARE(busy, QStringLiteral("Busy: wait for the command under way to end, or cancel it"));
    QVERIFY(!std::equal(codebook.begin(), codebook.end(), form->Work().Codebook));  // fitted
    Trigger("Undo1");
    QVERIFY(std::equal(codebook.begin(), codebook.end(), form->Work().Codebook));
  }

  // While shown, the report follows the work: a screen processed joins it, and an undo takes
  // it out again.
  void qualityReportFollowsTheWork() {
    OpenAndProcess(8);
    Trigger("QualityReport1");
    auto* table = form->findChild<QualityWindow*>()->findChild<QTableWidget*>(QStringLiteral("Table1"));
    QCOMPARE(table->rowCount(), 2);  // screen 0 and the whole
    form->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("1"));
    form->findChild<QPushButton*>(QStringLiteral("Button3"))->click();  // Process into screen 1
    QTRY_COMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("1"));
    Trigger("Undo1");
    QTRY_COMPARE(table->rowCount(), 2);
  }

  // Taking the report dialog's proposal after a codebook save puts the report beside the
  // codebook file, never over it.
  void theReportTakenAsProposedLeavesTheCodebookFile() {
    OpenAndProcess(8);
    script.answers.push_back(Path("chars.raw"));
    form->findChild<QPushButton*>(QStringLiteral("BitBtn3"))->click();  // Save Codebook
    const QByteArray codebook = ReadAll(Path("chars.raw"));
    QCOMPARE(codebook.size(), 2048);
    Trigger("QualityReport1");
    auto* save = form->findChild<QualityWindow*>()->findChild<QPushButton*>(QStringLiteral("SaveReport1"));
    script.answers.push_back(QString());  // cancelled: only the proposal is looked at
    save->click();
    script.answers.push_back(script.dialogs.back().proposed.value(0));
    save->click();
    QVERIFY(script.errors.empty());
    QCOMPARE(ReadAll(Path("chars.raw")), codebook);
    QVERIFY(ReadAll(Path("chars.json")).startsWith("{\n  \"version\": 1,"));
  }

  // The error view is shown at twice its size unless the window would then be taller than
  // the screen's free rows, where it is shown at its own size and the buttons stay on screen.
  void theErrorViewIsHalvedOnlyWhereTheWindowWouldNotFit() {
    QCOMPARE(QualityWindow::ViewScale(294, 224, 1160), 2);  // 1600 x 1200: 294 + 448 = 742 rows
    QCOMPARE(QualityWindow::ViewScale(294, 224, 742), 2);   // just room
    QCOMPARE(QualityWindow::ViewScale(294, 224, 700), 1);   // 768 rows, less a panel and the frame
  }

  void qualityReportShowsAndSaves() {
    OpenAndProcess(8);
    Trigger("QualityReport1");
    auto* window = form->findChild<QualityWindow*>();
    QVERIFY(window && window->isVisible());
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("Table1"));
    QCOMPARE(table->rowCount(), 2);  // screen 0 and the whole
    // Screen 0's SAD summed here from the preview's levels and the slots the screen names.
    const Workspace& ws = form->Work();
    unsigned long sad = 0;
    for (int cell = 0; cell < kCellsPerScreen; ++cell)
      for (int r = 0; r < kCellHeight; ++r)
        for (int k = 0; k < kCellWidth; ++k) {
          const int level = ws.LevelMap[kCellHeight * (cell / kColumns) + r][kCellWidth * (cell % kColumns) + k];
          sad += std::abs(level - ws.Codebook[SlotRowOffset(ws.ScreenBank[cell], r) + k]);
        }
    QVERIFY(sad > 0);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("0"));
    QCOMPARE(table->item(0, 2)->text(), QString::number(sad));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("All"));
    QCOMPARE(table->item(0, 7)->text(), QStringLiteral("\u2013"));  // not optimised: nothing before
    // The worst cells, sixteen of them here, and their heading can be read whole.
    const QString worst = table->item(0, 8)->text();
    QCOMPARE(worst.count(QLatin1Char(':')), 16);
    QVERIFY(table->columnWidth(8) > table->fontMetrics().horizontalAdvance(worst));
    QVERIFY(table->columnWidth(8) >
            table->horizontalHeader()->fontMetrics().horizontalAdvance(table->horizontalHeaderItem(8)->text()));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("ErrorImage"))->pixmap().isNull());

    const QString json = dir->filePath(QStringLiteral("report.json"));
    const QString png = dir->filePath(QStringLiteral("error.png"));
    script.answers.push_back(json);
    window->findChild<QPushButton*>(QStringLiteral("SaveReport1"))->click();
    script.answers.push_back(png);
    window->findChild<QPushButton*>(QStringLiteral("SaveErrorView1"))->click();
    QVERIFY(script.errors.empty());
    const QByteArray saved = ReadAll(json);
    QVERIFY(saved.startsWith("{\n  \"version\": 1,\n  \"screens\": [\n    {\"screen\": 0, "));
    QVERIFY(saved.contains(QStringLiteral("\"overall\": {\"screens\": 1, ").toUtf8()));
    QVERIFY(saved.contains(QStringLiteral(", \"sad\": %1, ").arg(sad).toUtf8()));
    QVERIFY(ReadAll(png).startsWith("\x89PNG"));
    QCOMPARE(script.dialogs.back().nameFilters, QStringList({QStringLiteral("PNG picture (*.png)")}));
    QVERIFY(script.dialogs.back().proposed.front().endsWith(QLatin1String("error.png")));
    QVERIFY(!script.dialogs.back().proposed.front().endsWith(QLatin1String("seen-error.png")));

    // Switched to the view as seen, by its mnemonic: shown, and that is the one saved.
    auto* caption = window->findChild<QLabel*>(QStringLiteral("ErrorCaption"));
    QVERIFY(caption->text().contains(QLatin1String("SAD")));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(window->findChild<QRadioButton*>(QStringLiteral("SeenView1"))->isChecked());
    QVERIFY(caption->text().contains(QLatin1String("as seen")));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("ErrorImage"))->pixmap().isNull());
    const QString seenPng = dir->filePath(QStringLiteral("seen.png"));
    script.answers.push_back(seenPng);
    window->findChild<QPushButton*>(QStringLiteral("SaveErrorView1"))->click();
    QVERIFY(script.errors.empty());
    QVERIFY(script.dialogs.back().proposed.front().endsWith(QLatin1String("seen-error.png")));
    QCOMPARE(QImage(seenPng).size(), QSize(320, 224));
    window->findChild<QRadioButton*>(QStringLiteral("SadView1"))->click();
    QVERIFY(caption->text().contains(QLatin1String("SAD")));
  }
};

// Supplies main, which creates the application and runs the private slots. The moc output is
// included after it because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(CodebookMenuTest)
#include "CodebookMenuTest.moc"
