// The window's project, screen-file and export commands, and the question before work not
// yet saved is dropped, with every dialog and box answered by a script.
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <memory>

#include "Fixtures.h"
#include "Unit1.h"

namespace {

// Greys 128..255 in 8 x 8 blocks: many different cells, none of them all level 0.
std::uint32_t Blocks(int x, int y) { return ((x / 8 * 37 + y / 8 * 91) % 128 + 128) * 0x010101u; }

}  // namespace

class ProjectMenuTest : public FormTest {
  Q_OBJECT

 private:
  void Choose(const char* item) { Control<QAction>(item)->trigger(); }
  void Press(const char* name) { Control<QPushButton>(name)->click(); }
  QString Status() { return Control<QLabel>("StatusPanel0")->text(); }

  // A picture, New codebook and Process: work not yet saved.
  void Work() {
    QVERIFY(WriteBmp(Path("blocks.bmp"), MakePicture(320, 200, Blocks)));
    // The answer goes in before the click because the open dialog runs inside click(). The order
    // of the presses matters too: Process needs both the picture and the codebook.
    script.answers.push_back(Path("blocks.bmp"));
    Press("BitBtn1");
    Press("Button1");
    Press("Button3");
    QVERIFY(form->Commands().HasUnsavedWork());
  }

 private slots:
  void savingAndOpeningAProjectBringsBackTheWorkAndItsControls() {
    Work();
    // The name has no extension on purpose: the checks below expect ".vorn" to have been added,
    // both on disk and in the status line.
    script.answers.push_back(Path("level"));
    Choose("SaveProject1");
    QVERIFY(QFileInfo::exists(Path("level.vorn")));
    QCOMPARE(Status(), QStringLiteral("Saved project ") + Path("level.vorn"));
    QCOMPARE(script.dialogs.back().nameFilters, QStringList{QStringLiteral("Project (*.vorn)")});
    QVERIFY(!form->Commands().HasUnsavedWork());
    // A copy, not a reference: opening the project writes into the form's own workspace, which
    // would otherwise be compared with itself.
    const auto saved = std::make_unique<Workspace>(form->Work());

    // Options are no work: opening asks nothing.
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("3"));
    Control<QCheckBox>("CheckBox2")->setChecked(true);
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("4"));
    script.answers.push_back(Path("level.vorn"));
    Choose("OpenProject1");
    QVERIFY(script.questions.empty());
    QVERIFY(script.errors.empty());
    // 8, unchecked and 0 are the values the controls had when the project was saved. They were
    // changed to 3, checked and 4 afterwards, so finding the old ones again shows that they came
    // from the file.
    QCOMPARE(Control<QLineEdit>("Edit1")->text(), QStringLiteral("8"));
    QVERIFY(!Control<QCheckBox>("CheckBox2")->isChecked());
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QStringLiteral("0"));
    QCOMPARE(form->Commands().Screen(), 0);
    QCOMPARE(std::memcmp(saved->ScreenBank, form->Work().ScreenBank, kScreenBankBytes), 0);
    // 320 x 200 pixels of four bytes each, 256000 bytes in all.
    QCOMPARE(std::memcmp(saved->PreviewView.Bits(), form->Work().PreviewView.Bits(), 320 * 200 * 4), 0);
    QCOMPARE(std::memcmp(saved->ResultView.Bits(), form->Work().ResultView.Bits(), 320 * 200 * 4), 0);
  }

  // What a desktop hands over, named on the command line: a ".vorn" file opens as a project.
  void aProjectNamedAtStartOpensAsAProject() {
    Work();
    // The extension in capitals must count as present when saving, or the file would get a second
    // one and the open below would not find it, and must also be recognised at start.
    script.answers.push_back(Path("Start.VORN"));
    Choose("SaveProject1");
    const auto saved = std::make_unique<Workspace>(form->Work());
    Press("BitBtn5");  // Clear codebook, so that opening has something to bring back
    form = std::make_unique<TForm1>(script.Seams());
    form->OpenAtStart(Path("Start.VORN"));
    QVERIFY(script.errors.empty());
    QVERIFY(!form->Commands().HasUnsavedWork());
    QCOMPARE(std::memcmp(saved->CharsetImage, form->Work().CharsetImage, kCharsetBytes), 0);
    QCOMPARE(std::memcmp(saved->ScreenBank, form->Work().ScreenBank, kScreenBankBytes), 0);
    QVERIFY(form->Commands().HasPicture());
  }

  // The title names the picture shown, whichever command showed it: the project's own, and
  // none when the project's picture can no longer be opened.
  void theTitleFollowsTheProjectsPicture() {
    Work();
    script.answers.push_back(Path("p"));
    Choose("SaveProject1");
    QVERIFY(WriteBmp(Path("other.bmp"), MakePicture(320, 200, Blocks)));
    script.answers.push_back(Path("other.bmp"));
    Press("BitBtn1");
    QCOMPARE(form->windowTitle(), QString::fromUtf8("VORN Image Quantizer \u2013 other.bmp"));
    script.answers.push_back(Path("p.vorn"));
    Choose("OpenProject1");
    QCOMPARE(form->windowTitle(), QString::fromUtf8("VORN Image Quantizer \u2013 blocks.bmp"));
    QVERIFY(QFile::remove(Path("blocks.bmp")));
    script.answers.push_back(Path("p.vorn"));
    Choose("OpenProject1");
    QCOMPARE(script.errors.size(), std::size_t{1});  // the warning that the picture is gone
    QCOMPARE(form->windowTitle(), QStringLiteral("VORN Image Quantizer"));
  }

  void openingAProjectOverUnsavedWorkAsksFirst() {
    Work();
    script.answers.push_back(Path("first"));
    Choose("SaveProject1");
    Press("BitBtn5");  // Clear codebook: unsaved again
    // The list already holds the dialogs of Work and of the save, so the check is that the count
    // stays the same, not that it is zero.
    const std::size_t dialogs = script.dialogs.size();
    script.questionAnswers.push_back(QMessageBox::Cancel);
    Choose("OpenProject1");
    QCOMPARE(script.questions.size(), std::size_t{1});
    QCOMPARE(script.questions[0].icon, QMessageBox::Warning);
    QCOMPARE(script.questions[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(script.dialogs.size(), dialogs);  // cancelled before the open dialog
    QVERIFY(form->Commands().HasUnsavedWork());

    // Discard saves nothing and goes on to the open dialog, which takes the answer queued next.
    script.questionAnswers.push_back(QMessageBox::Discard);
    script.answers.push_back(Path("first.vorn"));
    Choose("OpenProject1");
    QVERIFY(!form->Commands().HasUnsavedWork());
    QVERIFY(form->Work().CodebookCursor > 0);  // the codebook from the project
  }

  // Three refusals or consents are traced: Cancel keeps the window, Save with no file name chosen
  // keeps it as well, and Save with a name writes the project and lets it close. The first close,
  // with nothing unsaved, adds no question, hence the total of 3.
  void closingAsksAndSaveKeepsTheWindowUnlessItSaved() {
    form->show();
    QVERIFY(form->close());  // nothing unsaved: no question
    QVERIFY(script.questions.empty());
    form->show();
    Work();
    script.questionAnswers.push_back(QMessageBox::Cancel);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    // No file name is queued here, and a dialog that finds no answer counts as cancelled.
    script.questionAnswers.push_back(QMessageBox::Save);  // and the save dialog cancelled
    QVERIFY(!form->close());
    script.questionAnswers.push_back(QMessageBox::Save);
    script.answers.push_back(Path("closing"));
    QVERIFY(form->close());
    QVERIFY(QFileInfo::exists(Path("closing.vorn")));
    QCOMPARE(script.questions.size(), std::size_t{3});
  }

  void exitAsksAndEndsTheLoopOnlyWhenAllowed() {
    form->show();  // quitting closes the windows that are shown: that must not ask again
    Work();
    script.questionAnswers = {QMessageBox::Cancel, QMessageBox::Discard};
    // Both choices wait in zero timers because quitting has no effect before exec() runs the loop.
    // The first is answered Cancel, so the loop goes on and the second, answered Discard, ends it
    // with code 0.
    QTimer::singleShot(0, form.get(), [this] { Choose("Exit2"); });
    QTimer::singleShot(0, form.get(), [this] {
      QCOMPARE(script.questions.size(), std::size_t{1});  // Cancel: still running
      Choose("Exit2");
    });
    QCOMPARE(QApplication::exec(), 0);
    // A third question would mean that closing the shown window during the quit had asked again.
    QCOMPARE(script.questions.size(), std::size_t{2});
  }

  void aScreenFileOpensWithAWarningForEmptySlots() {
    // One byte for each of the 40 x 25 cells, all naming slot 7. No codebook is made in this test,
    // so that slot is empty and all 1000 cells are counted in the warning.
    QByteArray cells(1000, '\x07');
    QFile file(Path("screen.raw"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(cells) == 1000);
    file.close();
    script.answers.push_back(Path("screen.raw"));
    Choose("OpenScreenData1");
    QCOMPARE(script.errors.size(), std::size_t{1});
    QCOMPARE(script.errors[0].icon, QMessageBox::Warning);
    QCOMPARE(script.errors[0].text, QStringLiteral("1000 cells name empty slots of the codebook, which show black."));
    QCOMPARE(Status(), QStringLiteral("Opened ") + Path("screen.raw") + QStringLiteral(" into screen 0"));
    // The last cell is filled, so the warning did not stop the file from being loaded.
    QCOMPARE(form->Work().ScreenBank[999], std::uint8_t{7});

    // Opening with WriteOnly empties the file first, so it now holds just 10 bytes. That is too
    // short for a screen and is reported as an error, not a warning.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(cells.left(10)) == 10);
    file.close();
    script.answers.push_back(Path("screen.raw"));
    Choose("OpenScreenData1");
    QCOMPARE(script.errors.size(), std::size_t{2});
    QCOMPARE(script.errors[1].icon, QMessageBox::Critical);
  }

  void exportsTakeTheChosenFormatAndItsExtension() {
    Work();
    // The filter chosen in the dialog decides the format, and the name "level" then takes that
    // format's extension.
    script.filters.push_back(QStringLiteral("C header (*.h)"));
    script.answers.push_back(Path("level"));
    Choose("Export1");
    QVERIFY(QFileInfo::exists(Path("level.h")));
    QCOMPARE(Status(), QStringLiteral("Exported ") + Path("level.h"));
    QCOMPARE(script.dialogs.back().nameFilters.size(), 5);

    script.filters.push_back(QStringLiteral("Animated GIF (*.gif)"));
    script.answers.push_back(Path("moving"));
    Choose("Export1");
    QCOMPARE(Status(), QStringLiteral("Exported ") + Path("moving.gif"));
    QVERIFY(QFile(Path("moving.gif")).size() > 0);
    script.answers.push_back(Path("frames"));
    Choose("ExportGif1");  // straight to the animation
    QCOMPARE(script.dialogs.back().nameFilters, QStringList{QStringLiteral("Animated GIF (*.gif)")});
    QCOMPARE(Status(), QStringLiteral("Exported ") + Path("frames.gif"));

    script.filters.push_back(QStringLiteral("PNG pictures (*.png)"));
    script.answers.push_back(Path("sheet"));
    Choose("Export1");
    // A PNG export writes more than one file: the name given, and a second with "-screen0" before
    // the extension. The status line lists both.
    QCOMPARE(Status(),
             QStringLiteral("Exported ") + Path("sheet.png") + QStringLiteral(", ") + Path("sheet-screen0.png"));
    QVERIFY(QFileInfo::exists(Path("sheet-screen0.png")));

    // After a project save, an export proposes the name without ".vorn", so taking the
    // proposal cannot put a header over the project.
    script.answers.push_back(Path("work.vorn"));
    Choose("SaveProject1");
    script.filters.push_back(QStringLiteral("C header (*.h)"));
    script.answers.push_back(QString());  // cancelled: only the proposal is looked at
    Choose("Export1");
    // The dialog is recorded even when it is cancelled, so the last entry is the one just shown.
    QCOMPARE(script.dialogs.back().proposed, QStringList{Path("work")});
  }

  // The GIF of the screens cannot be made before a screen holds work: no dialog, no box, and
  // the status line says why.
  void aGifOfNoScreensAsksForNoFile() {
    Choose("ExportGif1");
    QVERIFY(script.dialogs.empty());
    QVERIFY(script.errors.empty());
    QCOMPARE(Status(), QStringLiteral("Export Screens as GIF: no screen holds work yet"));
    Work();
    const std::size_t dialogs = script.dialogs.size();
    Choose("ExportGif1");  // cancelled
    QCOMPARE(script.dialogs.size(), dialogs + 1);
  }

  // Nor can the error views of a screen not processed: Export View as PNG's Error and Error
  // As Seen ask for no file then, and the status line says why.
  void anErrorViewOfNothingProcessedAsksForNoFile() {
    QMenu* views = Control<QMenu>("ExportView1");
    for (const int item : {4, 5}) {  // Source, Preview, Result, Codebook, Error, Error As Seen
      views->actions().at(item)->trigger();
      QVERIFY(script.dialogs.empty());
      QVERIFY(script.errors.empty());
      QCOMPARE(Status(), QStringLiteral("Export View as PNG: screen 0 has not been processed"));
    }
    Work();
    views->actions().at(4)->trigger();  // cancelled
    QCOMPARE(script.dialogs.size(), std::size_t{2});
  }

  void aMissingPictureOpensTheRestWithAWarning() {
    Work();
    script.answers.push_back(Path("p"));
    Choose("SaveProject1");
    // The project refers to its picture by file and does not contain it, so deleting the bitmap
    // leaves the project readable but its picture missing.
    QVERIFY(QFile::remove(Path("blocks.bmp")));
    // A new form starts without picture or work, so whatever it holds afterwards came from the
    // project, and opening has no unsaved work to ask about.
    form = std::make_unique<TForm1>(script.Seams());
    script.answers.push_back(Path("p.vorn"));
    Choose("OpenProject1");
    QCOMPARE(script.errors.size(), std::size_t{1});
    QCOMPARE(script.errors[0].icon, QMessageBox::Warning);
    // Only the start of the text is compared, leaving the rest of the message free to change.
    QVERIFY(script.errors[0].text.startsWith(QStringLiteral("The project's picture could not be opened")));
    QVERIFY(!form->Commands().HasPicture());
    QVERIFY(form->Commands().HoldsWork(0));
  }
};

QTEST_MAIN(ProjectMenuTest)
#include "ProjectMenuTest.moc"
