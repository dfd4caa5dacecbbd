// The window without a mouse and through a screen reader: mnemonics on every menu and item,
// names and descriptions that say what each control is, labels tied to their controls.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include "Fixtures.h"
#include "PictureDialog.h"
#include "Unit1.h"

namespace {

// The letter after the single '&' of a caption, or nothing.
QChar Mnemonic(const QString& caption) {
  // Qt decides whether the caption has a mnemonic at all; indexOf only finds where it stands.
  // "F&it" has its '&' at 1, so the result is the 'i' at 2. Lower case makes "&Fit" and "&fill"
  // clash, since both answer to the same key.
  const int at = static_cast<int>(QKeySequence::mnemonic(caption).isEmpty() ? -1 : caption.indexOf(QLatin1Char('&')));
  return at < 0 ? QChar() : caption.at(at + 1).toLower();
}

// Every item of the menu and its submenus lacking a mnemonic, or sharing one with an item
// of its own menu, as "menu/item".
QStringList MnemonicFaults(QMenu* menu, const QString& path) {
  QStringList faults;
  // Letters are counted per menu: each recursion starts with an empty set, so a submenu may reuse
  // its parent's letters. Of two items sharing a letter, the later one is reported.
  QSet<QChar> taken;
  for (QAction* action : menu->actions()) {
    // Separators and hidden items cannot be chosen by key, so they neither need a letter nor use
    // one up.
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString at = path + QLatin1Char('/') + action->text();
    const QChar letter = Mnemonic(action->text());
    if (letter.isNull() || taken.contains(letter)) faults << at;
    taken.insert(letter);
    if (action->menu()) faults << MnemonicFaults(action->menu(), at);
  }
  return faults;
}

QString AccessibleText(QWidget* widget, QAccessible::Text which) {
  // A widget without an accessible interface reads as an empty string, which the tests then see as
  // a missing name or description.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(which) : QString();
}

}  // namespace

// The tests find controls by object name on the form kept by the base class. Those that send keys
// call ShowActive first, because window shortcuts and keyboard focus work only in the active
// window.
class KeyboardTest : public FormTest {
  Q_OBJECT

 private:
  ScratchHome home;

  void ShowActive() {
    // Showing and activating are requests to the window system, so the wait must come before any
    // key press or focus check relies on them.
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
  }

 private slots:
  void everyMenuAndItemHasItsOwnMnemonic() {
    QSet<QChar> bar;
    QStringList faults;
    // A menu has no items until it is opened; without this call the walk below would find empty
    // menus and report nothing for them.
    OpenMenus(*form);
    for (QAction* action : form->menuBar()->actions()) {
      const QChar letter = Mnemonic(action->text());
      if (letter.isNull() || bar.contains(letter)) faults << action->text();
      bar.insert(letter);
      if (action->menu()) faults << MnemonicFaults(action->menu(), action->text());
    }
    QCOMPARE(faults, QStringList());
  }

  void altFOpensFileEvenFromTheScreenField() {
    ShowActive();
    auto* screen = Control<QLineEdit>("Edit2");
    screen->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The key goes to the line edit, which has to leave Alt+F to the menu bar. The popup may
    // appear a little later, hence the retrying check, and the unchanged "0" shows that no letter
    // was typed.
    QTest::keyClick(screen, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(Control<QMenu>("File1")->isVisible());
    QCOMPARE(screen->text(), QStringLiteral("0"));
    // Opened for the first time, it shows its items with their keys.
    const QList<QAction*> items = Control<QMenu>("File1")->actions();
    QVERIFY(!items.isEmpty());
    QCOMPARE(items.front()->objectName(), QStringLiteral("OpenImage1"));
    QCOMPARE(items.front()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    Control<QMenu>("File1")->close();
  }

  // Before any menu was ever opened (none has its items yet), each item's keys choose it.
  void keysChooseTheirItemsBeforeAnyMenuOpens_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("open image") << "OpenImage1" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("open codebook") << "OpenCodebook1" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    // Object names need not match what an item does: Exit1 is the one that answers to the save
    // key.
    QTest::newRow("save codebook") << "Exit1" << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("save screen") << "Save1kScreendata1" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    QTest::newRow("best picture") << "BestPicture1" << QKeySequence(Qt::CTRL | Qt::Key_B);
    QTest::newRow("edit character") << "EditCharacter1" << QKeySequence(Qt::CTRL | Qt::Key_E);
  }
  void keysChooseTheirItemsBeforeAnyMenuOpens() {
    QFETCH(QString, item);
    QFETCH(QKeySequence, keys);
    ShowActive();
    // Guards the premise of the test: the form must be one whose menus have not been opened, or
    // the shortcuts might work only because opening had filled them.
    for (QAction* menu : form->menuBar()->actions())
      if (menu->menu()) QVERIFY(menu->menu()->actions().isEmpty());
    auto* action = form->findChild<QAction*>(item);
    QVERIFY(action);
    // The spy must be in place before the keys are sent. A count of 0 would also reveal keys
    // shared by two actions, since Qt then triggers neither.
    QSignalSpy chosen(action, &QAction::triggered);
    QTest::keySequence(form.get(), keys);
    QCOMPARE(chosen.size(), 1);
  }

  void theThresholdLabelsMnemonicFocusesItsField() {
    ShowActive();
    // Focus starts on another control, so finding it on Edit1 afterwards can be credited to Alt+T.
    Control<QWidget>("Button1")->setFocus();
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), Control<QWidget>("Edit1"));
  }

  void controlsAreNamedForWhatTheyAre_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("threshold") << "Edit1"
                               << "Diff threshold";
    QTest::newRow("screen") << "Edit2"
                            << "Screen number";
    QTest::newRow("load codebook") << "BitBtn2"
                                   << "Load codebook";
    QTest::newRow("save codebook") << "BitBtn3"
                                   << "Save codebook";
    QTest::newRow("horizontal bar") << "ScrollBar1"
                                    << "Horizontal scroll position";
    QTest::newRow("vertical bar") << "ScrollBar2"
                                  << "Vertical scroll position";
  }
  void controlsAreNamedForWhatTheyAre() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QCOMPARE(AccessibleText(Control<QWidget>(control.toLatin1().constData()), QAccessible::Name), name);
  }

  void everyControlHasANameAndADescription() {
    ShowActive();
    QStringList unnamed;
    for (QWidget* widget : Control<QWidget>("ClientArea")->findChildren<QWidget*>()) {
      // Picture surfaces and progress bars count even when they take no focus, because a screen
      // reader still has to say what they show. Matching by class name also covers derived
      // classes.
      const bool control =
          widget->focusPolicy() != Qt::NoFocus || widget->inherits("SurfaceImage") || widget->inherits("QProgressBar");
      if (!control || !widget->isVisibleTo(form.get()) || widget->inherits("QToolButton") ||
          widget->objectName() == QLatin1String("FocusFrame"))
        continue;
      // One missing text is enough to list the widget. Even a widget with an empty object name
      // lengthens the list, so the comparison still fails.
      if (AccessibleText(widget, QAccessible::Name).isEmpty() ||
          AccessibleText(widget, QAccessible::Description).isEmpty())
        unnamed << widget->objectName();
    }
    QCOMPARE(unnamed, QStringList());
  }

  void toneLabelsAreTheirSlidersBuddiesAndSlidersHaveTips() {
    Control<QAction>("Tone1")->trigger();
    auto* dialog = form->findChild<PictureDialog*>(QStringLiteral("PictureDialog"));
    QVERIFY(dialog);
    // Maps each control to the text of the label pointing at it, so the loop below can look up a
    // slider's caption directly.
    QMap<QWidget*, QString> buddies;
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->buddy()) buddies[label->buddy()] = label->text();
    const QList<QSlider*> sliders = dialog->findChildren<QSlider*>();
    QCOMPARE(sliders.size(), 4);
    for (QSlider* slider : sliders) {
      // This check must precede buddies[slider], which would otherwise insert an empty caption for
      // a slider without a label.
      QVERIFY2(buddies.contains(slider), qPrintable(slider->objectName()));
      QVERIFY(!Mnemonic(buddies[slider]).isNull());
      QVERIFY2(!slider->toolTip().isEmpty(), qPrintable(slider->objectName()));
      // The spoken name must be the caption without its mnemonic mark. The caption is copied first
      // because remove() edits the string in place.
      QCOMPARE(AccessibleText(slider, QAccessible::Name), QString(buddies[slider]).remove(QLatin1Char('&')));
    }
    dialog->close();
  }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
