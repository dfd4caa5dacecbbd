// The main window driven through its own controls, with the file dialogs and the error
// box answered by a script.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "Controls.h"
#include "Conversion.h"
#include "Fixtures.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

// Left half black, right half white: every left cell is the dithered black cell and every
// right cell solid level 3.
std::uint32_t TwoTone(int x, int) { return x < 160 ? 0x000000 : 0xFFFFFF; }

}  // namespace

// Qt Test calls the private slots in turn, and a slot ending in _data supplies the rows for the
// test it is named after. A test queues the answers for its file dialogs in script.answers, works
// the controls by object name, then checks three things: the workspace behind the form, the
// dialogs and error boxes the script recorded, and the files written. Tests such as startUp and
// guards count on a form nobody has touched, so no test may lean on what an earlier one left
// behind.
class Form1Test : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;

  // click() runs the connected command before it returns, its file dialog included, so the
  // dialog's answer has to be queued before the call.
  void Press(const char* name) { Control<QPushButton>(name)->click(); }
  // This is a reference to the live workspace, so a value read through it follows later commands.
  // A test that compares before and after has to take its own copy first.
  const Workspace& Ws() { return form->Work(); }
  Colour Preview(int x, int y) { return Ws().PreviewView.ReadPixel(x, y); }

  // Goes through the real open command, so it adds one entry to script.dialogs and leaves
  // two-tone.bmp in the scratch folder. Tests that count dialogs or list the folder allow for
  // both. A QVERIFY that fails here returns from this helper, not from the test that called it.
  void OpenTwoTone() {
    const QString path = Path("two-tone.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, TwoTone)));
    script.answers.push_back(path);
    Press("BitBtn1");
    QVERIFY(Ws().PictureLoaded);
  }
  // Delivers the event straight to the view and has it handled before returning, so the window
  // need not be shown. The coordinates are the view's own pixels. A move carries no button, while
  // a press or release carries the left one.
  void SendMouse(QEvent::Type type, const char* view, int x, int y) {
    QWidget* target = Control(view);
    const QPointF at(x, y);
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }

 private slots:
  void startUp() {
    QVERIFY(form->windowTitle().startsWith(QLatin1String("VORN Image Quantizer")));
    QVERIFY(Control<QRadioButton>("RadioButton2")->isChecked());
    QVERIFY(!Control<QRadioButton>("RadioButton1")->isChecked());
    QVERIFY(Control<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(!Control<QCheckBox>("CheckBox2")->isChecked());
    QCOMPARE(Control<QLineEdit>("Edit1")->text(), QStringLiteral("8"));
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QStringLiteral("0"));
    QCOMPARE(form->Commands().Screen(), 0);
    for (const char* name : {"ScrollBar1", "ScrollBar2"}) {
      QCOMPARE(Control<QScrollBar>(name)->minimum(), 0);
      QCOMPARE(Control<QScrollBar>(name)->maximum(), 0);
      QCOMPARE(Control<QScrollBar>(name)->value(), 0);
    }
    QCOMPARE(Control<QProgressBar>("ProgressBar1")->value(), 0);
    QVERIFY(script.errors.empty());
    // The window is not shown here, so its layout may still be pending. Activating it applies the
    // size limits that the next line compares.
    form->layout()->activate();
    QCOMPARE(form->minimumSize(), form->maximumSize());  // not resizable
    // Slot 0 boxed in white on the black codebook view.
    const Surface& codebook = Ws().CodebookView;
    // Walks the four edges of the 8 x 8 box at once: rows 0 and 7, columns 0 and 7. The two reads
    // after the loop show that it is an outline, (1, 1) being inside it, and that it stops short
    // of slot 1, which begins at x = 8.
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(codebook.ReadPixel(i, 0), 0xFFFFFFu);
      QCOMPARE(codebook.ReadPixel(i, 7), 0xFFFFFFu);
      QCOMPARE(codebook.ReadPixel(0, i), 0xFFFFFFu);
      QCOMPARE(codebook.ReadPixel(7, i), 0xFFFFFFu);
    }
    QCOMPARE(codebook.ReadPixel(1, 1), 0x000000u);
    QCOMPARE(codebook.ReadPixel(8, 0), 0x000000u);
    // The other views show only their frames until something is painted.
    QVERIFY(!Ws().SourceView.Written());
    QVERIFY(!Ws().PreviewView.Written());
    QVERIFY(!Ws().ResultView.Written());
  }

  // Places are relative to the parent named in the row, not to the window: BitBtn1 at 8,16 in
  // GroupBox3, itself at 280,328, lies at 288,344 in ClientArea. An empty caption means the text
  // is not checked. The row is tagged with the control's name, so a failure says which control
  // moved.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    const struct {
      const char* name;
      const char* parent;
      int l, t, w, h;
      const char* caption;
    } rows[] = {
        {"Image1", "ClientArea", 0, 8, 713, 65, ""},
        {"Panel1", "ClientArea", 0, 80, 337, 217, ""},
        {"Image2", "Panel1", 8, 8, 320, 200, ""},
        {"ScrollBar1", "ClientArea", 0, 304, 337, 16, ""},
        {"ScrollBar2", "ClientArea", 344, 80, 16, 217, ""},
        {"Panel3", "ClientArea", 376, 80, 337, 217, ""},
        {"Image3", "Panel3", 8, 8, 320, 200, ""},
        {"Panel4", "ClientArea", 376, 304, 337, 217, ""},
        {"Image4", "Panel4", 8, 8, 320, 200, ""},
        {"Panel2", "ClientArea", 0, 336, 273, 81, ""},
        {"Image5", "Panel2", 8, 8, 256, 64, ""},
        {"GroupBox3", "ClientArea", 280, 328, 89, 89, "Load options"},
        {"BitBtn1", "GroupBox3", 8, 16, 73, 25, "Image"},
        {"BitBtn2", "GroupBox3", 8, 48, 73, 25, "Codebook"},
        {"GroupBox1", "ClientArea", 0, 424, 137, 129, "Codebook options"},
        {"Edit1", "GroupBox1", 8, 16, 49, 21, "8"},
        {"Label1", "GroupBox1", 64, 16, 62, 13, "Diff &threshold"},
        {"Button1", "GroupBox1", 8, 40, 113, 17, "New codebook"},
        {"Button2", "GroupBox1", 8, 64, 113, 17, "Append to codebook"},
        {"BitBtn5", "GroupBox1", 8, 88, 113, 17, "Clear codebook"},
        {"GroupBox2", "ClientArea", 144, 424, 129, 73, "Dither options"},
        {"RadioButton1", "GroupBox2", 8, 16, 113, 17, "None"},
        {"RadioButton2", "GroupBox2", 8, 32, 97, 17, "Ordered"},
        {"CheckBox1", "GroupBox2", 8, 48, 97, 17, "Additive Dither"},
        {"GroupBox5", "ClientArea", 144, 496, 129, 33, "Misc"},
        {"CheckBox2", "GroupBox5", 8, 16, 57, 15, "Grid"},
        {"Button3", "ClientArea", 144, 536, 129, 17, "Process"},
        {"GroupBox4", "ClientArea", 280, 424, 89, 129, "Save options"},
        {"BitBtn3", "GroupBox4", 8, 16, 73, 25, "Codebook"},
        {"BitBtn4", "GroupBox4", 8, 48, 73, 25, "Screendata"},
        {"Edit2", "GroupBox4", 16, 80, 41, 21, "0"},
        {"UpDown1", "GroupBox4", 57, 80, 15, 21, ""},
        {"ProgressBar1", "ClientArea", 376, 528, 337, 25, ""},
        {"StatusBar1", "ClientArea", 0, 558, 714, 19, ""},
    };
    for (const auto& row : rows)
      QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.parent)
                              << QRect(row.l, row.t, row.w, row.h) << QString::fromLatin1(row.caption);
  }
  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    // The height takes in the status bar: it starts at 558 and is 19 high, which makes 577.
    QCOMPARE(form->centralWidget()->size(), QSize(714, 577));
    QWidget* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    // Taken as a copy because the label's width may be cut down before the comparison. A Label1 70
    // wide is compared as 62 and passes; one 60 wide stays 60 and fails.
    QRect at = control->geometry();
    // A label is as wide as its text, never narrower than its place.
    if (name == QLatin1String("Label1") && at.width() >= place.width()) at.setWidth(place.width());
    QCOMPARE(at, place);
    if (caption.isEmpty()) return;
    // Reading by property name lets one check serve every kind of control. Buttons, edit fields
    // and labels have "text"; a group box has none, so the variant comes back invalid and "title"
    // is read instead. The mnemonic's ampersand is part of the text, as in "Diff &threshold".
    QVariant text = control->property("text");
    if (!text.isValid()) text = control->property("title");
    QCOMPARE(text.toString(), caption);
  }

  void menu() {
    OpenMenus(*form);
    const QList<QAction*> bar = form->menuBar()->actions();
    QCOMPARE(bar.size(), 6);  // the Edit, Picture and Codebook menus after File have tests of their own
    QCOMPARE(bar[0]->menu()->objectName(), QStringLiteral("File1"));
    QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
    QCOMPARE(bar[4]->menu()->objectName(), QStringLiteral("View1"));
    QCOMPARE(bar[4]->text(), QStringLiteral("&View"));
    QCOMPARE(bar[5]->objectName(), QStringLiteral("About1"));
    QCOMPARE(bar[5]->text(), QStringLiteral("&About"));
    QCOMPARE(bar[5]->shortcut(), QKeySequence(Qt::Key_F1));
    // name=caption=keys, a submenu by its menu's name, "-" a separator.
    auto listed = [](QMenu* menu) {
      // toString() gives the portable form of the keys, "Ctrl+O" whatever the platform or
      // language. An action without a shortcut ends in a bare "=", as "OpenRecent1=Open &Recent="
      // does.
      QStringList items;
      for (QAction* action : menu->actions())
        items << (action->isSeparator()
                      ? QStringLiteral("-")
                      : (action->menu() ? action->menu()->objectName() : action->objectName()) + QLatin1Char('=') +
                            action->text() + QLatin1Char('=') + action->shortcut().toString());
      return items;
    };
    // The object names do not follow the captions: Exit1 saves the codebook, and Exit2 is the one
    // that leaves the program. The whole list is compared in order, so an item added to the menu
    // has to be added here at the same place.
    QCOMPARE(listed(bar[0]->menu()),
             QStringList({"OpenImage1=&Open Image=Ctrl+O",
                          "OpenRecent1=Open &Recent=",
                          QString::fromUtf8("OpenPicturesAsScreens1=Open P&ictures as Screens\u2026="),
                          QString::fromUtf8("OpenFolderAsScreens1=Open &Folder as Screens\u2026="),
                          "OpenCodebook1=Open &Codebook=Ctrl+Shift+O",
                          "Exit1=&Save Codebook=Ctrl+S", "Save1kScreendata1=Save 1k Screen &data=Ctrl+Shift+S",
                          QString::fromUtf8("OpenScreenData1=Open Scree&n Data\u2026="),
                          QString::fromUtf8("SaveProject1=Save &Project\u2026="),
                          QString::fromUtf8("OpenProject1=Open Pro&ject\u2026="),
                          QString::fromUtf8("Export1=&Export\u2026="), "-", "ExportView1=Export &View as PNG=",
                          QString::fromUtf8("ExportSheet1=Export Character S&heet as PNG\u2026="),
                          QString::fromUtf8("ExportGif1=Export Screens as &GIF\u2026="), "-", "Exit2=E&xit=Ctrl+Q"}));
    QCOMPARE(listed(bar[4]->menu()), QStringList({QString::fromUtf8("Zoom1=&Zoom\u2026="),
                                                  QString::fromUtf8("Screens1=&Screens\u2026=")}));
  }

  // Follows Qt's focus chain, a ring through the window's widgets, from Button1 until it comes
  // round again. The chain also holds widgets that Tab skips and widgets outside the central one,
  // so both are filtered out before the names are compared.
  void tabOrder() {
    // The controls the keyboard visits, in its order, once round the window's content.
    const QStringList expected = {"Button1",      "Edit1",        "Button2",   "BitBtn5", "Button3",
                                  "RadioButton1", "RadioButton2", "CheckBox1", "BitBtn1", "BitBtn2",
                                  "BitBtn3",      "BitBtn4",      "Edit2",     "UpDown1", "ScrollBar1",
                                  "ScrollBar2",   "CheckBox2",    "Image3",    "Image4",  "Image5"};
    QWidget* client = form->centralWidget();
    QWidget* first = Control("Button1");
    QStringList visited;
    QWidget* at = first;
    // The test comes at the end because the walk starts on the widget it must stop at; tested
    // first, the loop would not run at all.
    do {
      if ((at->focusPolicy() & Qt::TabFocus) && client->isAncestorOf(at)) visited << at->objectName();
      at = at->nextInFocusChain();
    } while (at != first);
    QCOMPARE(visited, expected);
  }

  // The window has to be shown first, since the bar places its panel when it is laid out. The
  // panel may fall short by a few pixels, fewer than 8, at either end.
  void statusPanelSpansTheBar() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QWidget* bar = Control("StatusBar1");
    const QWidget* panel = Control("StatusPanel0");
    QVERIFY(bar->isAncestorOf(panel));
    const QRect inBar(panel->mapTo(bar, QPoint(0, 0)), panel->size());
    QVERIFY2(inBar.x() < 8 && inBar.right() > bar->width() - 8,
             qPrintable(QStringLiteral("panel from %1 to %2").arg(inBar.x()).arg(inBar.right())));
  }

  // Takes one picture from opening to both saved files and checks the exact bytes, then has a
  // Conversion without a window do the same work. Equal files show that the window adds nothing of
  // its own to the data.
  void wholeRun() {
    OpenTwoTone();
    QCOMPARE(Control<QLabel>("StatusPanel0")->text(), QStringLiteral("Loaded ") + Path("two-tone.bmp"));
    Press("Button1");
    // The picture has two different cells, which went into slots 0 and 1, so the cursor stands on
    // the next slot, 2.
    QCOMPARE(Ws().CodebookCursor, 2);
    // The number has to be set before Process, which works for the screen chosen at that moment.
    // It turns up again in the file name, level3.raw.
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("3"));
    Press("Button3");
    QVERIFY(Ws().Processed);
    QCOMPARE(Control<QProgressBar>("ProgressBar1")->value(), 0);
    // Both saves are given the same name, "level". The codebook becomes level.raw and the screen
    // level3.raw, so the second does not replace the first.
    script.answers.push_back(Path("level"));
    form->findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
    script.answers.push_back(Path("level"));
    Press("BitBtn4");
    QVERIFY(script.errors.empty());

    // Slot 0: the dithered black cell, level 1 at the right of rows 0 and 4; slot 1: all level 3.
    QByteArray codebook(2048, '\0');
    // A slot is eight bytes, one for each row, holding four pixels of two bits with the rightmost
    // in the lowest bits. Level 1 at the right end is therefore 0x01, and four pixels of level 3
    // make 0xFF.
    codebook[0] = codebook[4] = '\x01';
    for (int i = 8; i < 16; ++i) codebook[i] = '\xFF';
    QCOMPARE(ReadAll(Path("level.raw")), codebook);
    QByteArray screen;
    // One byte for each cell, 40 to a row and 25 rows, 1000 in all. The picture changes colour at
    // x = 160, which is cell 20, so each row is 20 cells of slot 0 followed by 20 of slot 1.
    for (int row = 0; row < 25; ++row) screen += QByteArray(20, '\0') + QByteArray(20, '\x01');
    QCOMPARE(ReadAll(Path("level3.raw")), screen);

    // The same commands given to a conversion of its own write the same bytes.
    FrontEnd quiet;
    // The steps keep the order used in the window: picture, codebook, screen number, Process,
    // saves. The names are given whole here, number and suffix included, where the window made
    // level3.raw out of "level".
    Conversion direct(quiet, Guards::Refuse);
    direct.OpenImage(QFile::encodeName(Path("two-tone.bmp")).toStdString());
    direct.NewCodebook();
    direct.ChooseScreen(3);
    direct.Process();
    direct.SaveCodebook(QFile::encodeName(Path("direct.raw")).toStdString());
    direct.SaveScreen(QFile::encodeName(Path("direct3.raw")).toStdString());
    QCOMPARE(ReadAll(Path("direct.raw")), codebook);
    QCOMPARE(ReadAll(Path("direct3.raw")), screen);

    // Pointing at the preview boxes the same cell of the result.
    SendMouse(QEvent::MouseMove, "Image3", 13, 9);
    QCOMPARE(Ws().ResultView.ReadPixel(8, 8), 0xFFFFFFu);
    QCOMPARE(Ws().ResultView.ReadPixel(9, 9), 0x000000u);
  }

  // An empty QString as the answer stands for a cancelled dialog. The script keeps a record of
  // each dialog as it was shown, so the settings can be read after the dialog has gone.
  void dialogsKeepTheirSettings() {
    script.answers.push_back(QString());
    Press("BitBtn1");  // open image, cancelled
    QCOMPARE(script.dialogs.back().mode, QFileDialog::AcceptOpen);
    QCOMPARE(script.dialogs.back().nameFilters, QStringList({"Image file (*.jpg *.jpeg *.bmp *.png *.gif)"}));
    QCOMPARE(script.dialogs.back().defaultSuffix, QStringLiteral("jpg"));
    QVERIFY(!Ws().PictureLoaded);
    script.answers.push_back(QString());
    Press("BitBtn2");  // open codebook, cancelled
    QCOMPARE(script.dialogs.back().mode, QFileDialog::AcceptOpen);
    QCOMPARE(script.dialogs.back().nameFilters, QStringList({"Raw Data file (*.raw)"}));
    QCOMPARE(script.dialogs.back().defaultSuffix, QStringLiteral("raw"));
    script.answers.push_back(Path("first"));
    Press("BitBtn3");
    script.answers.push_back(QString());
    Press("BitBtn3");
    QCOMPARE(script.dialogs.back().mode, QFileDialog::AcceptSave);
    // The next save proposes the name as it was typed, without the ".raw" that was added to the
    // file itself.
    QCOMPARE(script.dialogs.back().proposed, QStringList({Path("first")}));
    QVERIFY(QFile::exists(Path("first.raw")));
    // Qt's own dialogs everywhere; a typed name need not exist, and a save replaces a file without asking.
    for (const auto& dialog : script.dialogs) {
      QVERIFY(dialog.options.testFlag(QFileDialog::DontUseNativeDialog));
      QCOMPARE(dialog.fileMode, QFileDialog::AnyFile);
      QCOMPARE(dialog.options.testFlag(QFileDialog::DontConfirmOverwrite), dialog.mode == QFileDialog::AcceptSave);
    }
  }

  // Each file dialog is titled by its command, so the dialogs that look alike (two ".raw"
  // saves, two ".png" exports) can be told apart.
  void fileDialogsAreTitledByTheirCommand_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    const char* rows[][2] = {{"OpenImage1", "Open Image"},
                             {"OpenPicturesAsScreens1", "Open Pictures as Screens"},
                             {"OpenFolderAsScreens1", "Open Folder as Screens"},
                             {"OpenCodebook1", "Open Codebook"},
                             {"Exit1", "Save Codebook"},
                             {"Save1kScreendata1", "Save 1k Screen data"},
                             {"OpenScreenData1", "Open Screen Data"},
                             {"SaveProject1", "Save Project"},
                             {"OpenProject1", "Open Project"},
                             {"Export1", "Export"},
                             {"ExportSheet1", "Export as PNG"}};
    for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
  }
  // The picture, codebook and processed screen are prepared because some commands stop before
  // their dialog without them, as guards() shows for the screen data.
  void fileDialogsAreTitledByTheirCommand() {
    QFETCH(QString, item);
    QFETCH(QString, title);
    OpenTwoTone();
    Press("Button1");
    Press("Button3");
    script.questionAnswers.push_back(QMessageBox::Discard);  // Open Project asks about the work first
    // Counted after the preparation, since OpenTwoTone has already shown a dialog of its own. The
    // command must then show exactly one more.
    const std::size_t shown = script.dialogs.size();
    Control<QAction>(item.toLatin1().constData())->trigger();
    QCOMPARE(script.dialogs.size(), shown + 1);
    QCOMPARE(script.dialogs.back().title, title);
  }

  // A pattern taken with Return, the one the open dialog starts with or one typed, lists the
  // files that match it in the folder typed and asks again; the file then chosen opens.
  void typedPatternNarrowsTheList_data() {
    // The patterns are typed with semicolons between them and come out as a Qt filter with spaces,
    // "*.jpg;*.bmp" as "*.jpg *.bmp". Both rows match two-tone.bmp, the file picked afterwards.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::newRow("as proposed") << "*.jpg;*.bmp"
                                 << "*.jpg *.bmp";
    QTest::newRow("typed") << "two-*.bm?"
                           << "two-*.bm?";
  }
  void typedPatternNarrowsTheList() {
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    const QString path = Path("two-tone.bmp");
    QVERIFY(WriteBmp(path, MakePicture(320, 200, TwoTone)));
    // The answers are used in order: the first dialog gets the pattern, and the second, which the
    // pattern brings up, gets the file. One press of the button therefore has to record two
    // dialogs and no error.
    script.answers = {dir->filePath(typed), path};
    Press("BitBtn1");
    QVERIFY(script.errors.empty());
    QCOMPARE(script.dialogs.size(), std::size_t{2});
    // The typed pattern goes in front of the usual filter, which stays available, and is the one
    // selected. The folder part of what was typed becomes the dialog's directory.
    QCOMPARE(script.dialogs[1].nameFilters,
             QStringList({filter, QStringLiteral("Image file (*.jpg *.jpeg *.bmp *.png *.gif)")}));
    QCOMPARE(script.dialogs[1].directory, QDir(dir->path()).absolutePath());
    QCOMPARE(form->findChild<QFileDialog*>(QStringLiteral("OpenDialog1"))->selectedNameFilter(), filter);
    QVERIFY(Ws().PictureLoaded);
  }

  void cancelledFileDialogsChangeNothing() {
    OpenTwoTone();
    Press("Button1");  // slots 0 and 1 filled, the cursor on 2
    Press("Button3");
    // The view has 32 slots to a row: 41 / 8 = 5 and 9 / 8 = 1 give 1 * 32 + 5 = 37. New codebook
    // left the cursor on 2, so a command that put it back there would be noticed.
    SendMouse(QEvent::MouseButtonRelease, "Image5", 41, 9);  // the cursor to slot 37
    // A full copy, because Ws() goes on showing the live state and would compare equal to itself.
    const auto before = std::make_unique<Workspace>(Ws());
    const std::size_t shown = script.dialogs.size();
    script.answers.push_back(QString());
    Press("BitBtn2");  // open codebook
    script.answers.push_back(QString());
    form->findChild<QAction*>(QStringLiteral("OpenCodebook1"))->trigger();
    script.answers.push_back(QString());
    Press("BitBtn4");  // save the screen
    script.answers.push_back(QString());
    form->findChild<QAction*>(QStringLiteral("Exit1"))->trigger();  // save the codebook
    QCOMPARE(script.dialogs.size(), shown + 4);
    // The two open dialogs came first, so the saves are the last two of the four.
    for (std::size_t i = shown + 2; i < shown + 4; ++i) {
      QCOMPARE(script.dialogs[i].mode, QFileDialog::AcceptSave);
      QCOMPARE(script.dialogs[i].nameFilters, QStringList({"Raw Data file (*.raw)"}));
    }
    QCOMPARE(Ws().CodebookCursor, 37);
    QVERIFY(std::equal(before->Codebook, before->Codebook + kCodebookBytes, Ws().Codebook));
    QVERIFY(std::equal(before->CodebookView.Bits(), before->CodebookView.Bits() + 256 * 64, Ws().CodebookView.Bits()));
    QVERIFY(std::equal(before->ResultView.Bits(), before->ResultView.Bits() + 320 * 200, Ws().ResultView.Bits()));
    // The picture written by OpenTwoTone is the one file expected, so a file created by a
    // cancelled save would show up here.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList({"two-tone.bmp"}));
    QVERIFY(script.errors.empty());
    // The codebook save packs the character set before its dialog, cancelled or not: slot 0
    // the dithered black cell (level 1 at the right of rows 0 and 4), slot 1 all level 3.
    QVERIFY(std::all_of(before->CharsetImage, before->CharsetImage + kCharsetBytes, [](auto b) { return b == 0; }));
    QByteArray packed(2048, '\0');
    packed[0] = packed[4] = '\x01';
    for (int i = 8; i < 16; ++i) packed[i] = '\xFF';
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(Ws().CharsetImage), kCharsetBytes), packed);
  }

  void popupLeftByADialogIsClosed() {
    // A completer popup still open when the dialog goes would swallow the next click.
    QPointer<QWidget> popup;
    FormSeams seams;
    // Stands in for running the dialog: it leaves a popup open, as a completer might, and returns
    // no name, which cancels the open.
    seams.runFileDialog = [&popup](QFileDialog&) -> std::optional<QString> {
      popup = new QWidget(nullptr, Qt::Popup);
      popup->setAttribute(Qt::WA_DeleteOnClose);
      popup->show();
      return std::nullopt;
    };
    // A window of its own, because the seams are handed over on construction and the fixture's
    // form already has the script's.
    TForm1 other(seams);
    other.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(popup.isNull() || !popup->isVisible());
  }

  // Level 0 is drawn as 0x000000 and level 3 as 0x959595. On a grid line these two change places,
  // so the grid shows on black and on white alike. The dither switch must leave the grid in place,
  // and switching the grid off must bring back the picture's own levels.
  void gridFollowsTheDitherSwitch() {
    OpenTwoTone();
    Control<QCheckBox>("CheckBox2")->click();
    QCOMPARE(Preview(0, 0), 0x959595u);  // black under the grid
    Control<QRadioButton>("RadioButton1")->click();
    QCOMPARE(Preview(0, 0), 0x959595u);
    QCOMPARE(Preview(160, 0), 0x000000u);  // white under the grid
    QCOMPARE(Preview(1, 1), 0x000000u);    // off the lines
    Control<QCheckBox>("CheckBox2")->click();
    QCOMPARE(Preview(0, 0), 0x000000u);
    QCOMPARE(Preview(160, 0), 0x959595u);
  }

  // The same two pixels as in gridFollowsTheDitherSwitch, on the grid lines over black and over
  // white: a cancelled open must not leave the preview drawn without its grid.
  void cancelledOpenKeepsTheGrid() {
    OpenTwoTone();
    Control<QCheckBox>("CheckBox2")->click();
    script.answers.push_back(QString());
    form->findChild<QAction*>(QStringLiteral("OpenImage1"))->trigger();
    QCOMPARE(Preview(0, 0), 0x959595u);
    QCOMPARE(Preview(160, 0), 0x000000u);
  }

  void additiveMattersOnlyWhenOrdered() {
    OpenTwoTone();
    // A fat pixel is two pixels wide, so x = 6 is fat pixel 3. Additive dithering lifts it from
    // level 0 to level 1, drawn as 0x444444.
    QCOMPARE(Preview(6, 0), 0x444444u);  // fat pixel 3 of row 0: the one dither step above black
    Control<QCheckBox>("CheckBox1")->click();
    QCOMPARE(Preview(6, 0), 0x000000u);
    Control<QRadioButton>("RadioButton1")->click();
    // Copied after dithering is set to None and before the switch is clicked, so that the switch
    // is the one thing that could change the preview. Bits() points at the live pixels, hence the
    // copy.
    const std::vector<std::uint32_t> before(Ws().PreviewView.Bits(), Ws().PreviewView.Bits() + 320 * 200);
    Control<QCheckBox>("CheckBox1")->click();
    QVERIFY(std::equal(before.begin(), before.end(), Ws().PreviewView.Bits()));
  }

  // The bars run from a negative minimum up to 0: 320 - 400 = -80 across and 200 - 250 = -50 down.
  // Each source pixel holds its x in the red byte and its y in the low one, so at -10 and -3 the
  // view's first pixel is source pixel (10, 3), 0x0A0003.
  void scrollingMovesTheSource() {
    const QString path = Path("wide.bmp");
    QVERIFY(WriteBmp(path, MakePicture(400, 250, [](int x, int y) { return std::uint32_t(x % 256) << 16 | y; })));
    script.answers.push_back(path);
    Press("BitBtn1");
    QCOMPARE(Control<QScrollBar>("ScrollBar1")->minimum(), -80);
    QCOMPARE(Control<QScrollBar>("ScrollBar2")->minimum(), -50);
    Control<QScrollBar>("ScrollBar1")->setValue(-10);
    Control<QScrollBar>("ScrollBar2")->setValue(-3);
    QCOMPARE(Ws().SourceView.ReadPixel(0, 0), 0x0A0003u);
  }

  // Commands given too early must do nothing, and without an error. The screen number is still
  // taken when there is no picture, but nothing is drawn for it.
  void guards() {
    Press("Button3");  // Process without a picture
    QVERIFY(!Ws().Processed);
    QVERIFY(!Ws().ResultView.Written());
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("5"));  // a screen change without a picture
    QVERIFY(!Ws().ResultView.Written());
    OpenTwoTone();
    // An answer is queued although no dialog should come. If the guard failed, the save would go
    // through and screen5.raw, named after the screen chosen above, would give it away.
    script.answers.push_back(Path("screen"));
    form->findChild<QAction*>(QStringLiteral("Save1kScreendata1"))->trigger();  // before any Process
    QCOMPARE(script.dialogs.size(), std::size_t{1});                            // only the picture's dialog was shown
    QVERIFY(!QFile::exists(Path("screen5.raw")));
  }

  void resultClickPlacesTheChosenSlot() {
    OpenTwoTone();
    Press("Button1");
    Press("Button3");
    // New codebook left the cursor on the empty slot 2, so slot 1 is picked first: 9 / 8 = 1 in
    // the top row.
    SendMouse(QEvent::MouseButtonRelease, "Image5", 9, 1);  // slot 1, all level 3
    SendMouse(QEvent::MouseButtonPress, "Image4", 1, 1);    // the cell at column 0, row 0
    SendMouse(QEvent::MouseButtonRelease, "Image4", 1, 1);
    QCOMPARE(Ws().ScreenBank[0], std::uint8_t{1});
    QCOMPARE(Ws().ResultView.ReadPixel(1, 1), 0x959595u);
    // The cell below the neighbour holds the same dithered black pattern, so equal pixels show
    // that the stroke did not spill over into the next cell.
    QCOMPARE(Ws().ResultView.ReadPixel(8, 0), Ws().ResultView.ReadPixel(8, 8));  // the next cell as it was
  }

  void codebookClickMovesTheHighlight() {
    // 17 / 8 = 2 and 9 / 8 = 1 give slot 2 * 32 + 1 = 65, whose corner is pixel (8, 16). Slot 0,
    // boxed at start, must lose its box.
    SendMouse(QEvent::MouseButtonRelease, "Image5", 9, 17);
    QCOMPARE(Ws().CodebookCursor, 65);
    QCOMPARE(Ws().CodebookView.ReadPixel(8, 16), 0xFFFFFFu);
    QCOMPARE(Ws().CodebookView.ReadPixel(0, 0), 0x000000u);
  }

  void screenNumberFromTheSpinner() {
    auto* up = Control<UpDown>("UpDown1");
    QList<QToolButton*> arrows = up->findChildren<QToolButton*>();
    QCOMPARE(arrows.size(), 2);
    // The arrows are told apart by their type, since the order of the children is no promise of
    // which one points up.
    QToolButton* upArrow = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
    upArrow->click();
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QStringLiteral("1"));
    QCOMPARE(form->Commands().Screen(), 1);
    // The screen is taken as the text changes and held to 63 at most. Text that is no number, like
    // the "x" below, leaves the screen as it was.
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("70"));
    QCOMPARE(form->Commands().Screen(), 63);
    upArrow->click();  // no wrap
    QCOMPARE(form->Commands().Screen(), 63);
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("x"));
    QCOMPARE(form->Commands().Screen(), 63);
    // Once the typing is done (Return, or the focus gone), the field names the screen shown.
    for (const char* typed : {"x", "70", " 7"}) {
      auto* edit = Control<QLineEdit>("Edit2");
      edit->setText(QString::fromLatin1(typed));
      QTest::keyClick(edit, Qt::Key_Return);
      QCOMPARE(edit->text(), QString::number(form->Commands().Screen()));
    }
    QCOMPARE(form->Commands().Screen(), 7);
  }

  // QProgressBar ignores a value outside its range. Without the clamping, 150 would leave the bar
  // at its old value instead of filling it, and -5 would leave it full.
  void progressIsClamped() {
    form->ShowProgress(150);
    QCOMPARE(Control<QProgressBar>("ProgressBar1")->value(), 100);
    form->ShowProgress(-5);
    QCOMPARE(Control<QProgressBar>("ProgressBar1")->value(), 0);
  }

  void decoderErrorShowsOneBox() {
    const QString path = Path("notes.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Bring milk and bread\n");
    // Closing writes the buffered text out before the form reads the file.
    file.close();
    script.answers.push_back(path);
    // With the grid on and no picture open, the failed load has to cope with that state as well.
    Control<QCheckBox>("CheckBox2")->click();
    Press("BitBtn1");
    QCOMPARE(script.errors.size(), std::size_t{1});
    QCOMPARE(script.errors[0].title, QStringLiteral("VORN Image Quantizer"));
    // The box names the file, then gives the decoder's message.
    QCOMPARE(script.errors[0].text, path + QStringLiteral(": Bitmap image is not valid."));
    QCOMPARE(script.errors[0].icon, QMessageBox::Critical);
    QCOMPARE(script.errors[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!Ws().PictureLoaded);
    QCOMPARE(Control<QLabel>("StatusPanel0")->text(), QString());
    // The window goes on working.
    OpenTwoTone();
    QCOMPARE(script.errors.size(), std::size_t{1});
  }

  // A full stop is added after a letter or a digit. A message that ends in other punctuation is
  // left alone, and an empty one stays empty instead of becoming a lone full stop.
  void errorText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("exclamation") << "abc!"
                                 << "abc!";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("full stop") << "abc."
                               << "abc.";
    QTest::newRow("digit") << "JPEG error #53"
                           << "JPEG error #53.";
    QTest::newRow("parenthesis") << "(none)"
                                 << "(none)";
  }
  void errorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message.toStdString()), shown);
  }

  // The input is made of caption and pattern pairs separated by "|". The patterns after the bar
  // replace those in the caption's parentheses, "Image file (*.jpg)|*.bmp" becoming "Image file
  // (*.bmp)". Semicolons between patterns become spaces, and several filters are joined with ";;"
  // as Qt expects.
  void nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("raw") << "Raw Data file (*.raw)|*.raw"
                         << "Raw Data file (*.raw)";
    QTest::newRow("patterns win") << "Image file (*.jpg)|*.bmp"
                                  << "Image file (*.bmp)";
    QTest::newRow("several") << "Pictures|*.jpg;*.bmp"
                             << "Pictures (*.jpg *.bmp)";
    QTest::newRow("two filters") << "A|*.a|B|*.b"
                                 << "A (*.a);;B (*.b)";
  }
  void nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(NameFilterOf(filter.toStdString()), qt);
  }

  void exitEndsTheLoop() {
    // The timer fires once exec() is running. Triggered before that, the quit would find no loop
    // to end, and exec() would then wait on.
    QTimer::singleShot(0, form.get(), [this] { form->findChild<QAction*>(QStringLiteral("Exit2"))->trigger(); });
    QCOMPARE(QApplication::exec(), 0);
  }

  // The window as the program opens it has its About box, shown modal over it, the same
  // box each time.
  void aboutIsModal() {
    // Uses a window from NewProgramWindow rather than the fixture's form, since the About box
    // comes with the window as the program builds it.
    const auto program = NewProgramWindow();
    TForm2* first = nullptr;
    for (int time = 0; time < 2; ++time) {
      TForm2* about = nullptr;
      bool wasShown = false;
      // Has to be set up before the trigger, which does not return while the modal box is open.
      // The timer fires inside the box's own loop, notes what it sees and presses the button that
      // closes it. The captured locals are still alive then, because trigger() is waiting.
      QTimer::singleShot(0, program.get(), [&] {
        about = program->findChild<TForm2*>(QStringLiteral("Form2"));
        wasShown = about && about->isVisible() && QApplication::activeModalWidget() == about;
        if (about) about->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
      });
      program->findChild<QAction*>(QStringLiteral("About1"))->trigger();
      QVERIFY(wasShown);
      // The box is hidden on closing, not destroyed, so the pointer can still be used here and
      // compared on the second round.
      QVERIFY(!about->isVisible());
      if (!first) first = about;
      QCOMPARE(about, first);
    }
    // Two openings must leave a single box behind, not one for each time it was shown.
    QCOMPARE(program->findChildren<TForm2*>().size(), 1);
  }
};

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
