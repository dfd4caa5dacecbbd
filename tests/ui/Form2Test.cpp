// The About box: its place, its texts (the version among them), and "OK" closing it with the OK result.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "Unit2.h"

// Checks the About box on its own, without the main window: first its texts and places while still
// hidden, then a modal run over an owner that ends with its button.
class Form2Test : public QObject {
  Q_OBJECT

 private slots:
  void contents() {
    TForm2 about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QVERIFY(about.isHidden());
    QCOMPARE(about.findChild<QWidget*>(QStringLiteral("Image1"))->geometry(), QRect(24, 0, 92, 105));
    auto* name = about.findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(name->text(), QStringLiteral("VORN Image Quantizer"));
    QVERIFY(name->font().bold());
    QCOMPARE(name->geometry(), QRect(6, 112, 131, 13));
    // Measured in the label's own bold font, since bold text is wider than the same text in plain
    // type.
    QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= 131);  // not clipped
    auto* credit = about.findChild<QLabel*>(QStringLiteral("Label2"));
    QCOMPARE(credit->text(), QStringLiteral("v1.0.0 by the VORN team"));
    QCOMPARE(credit->geometry(), QRect(0, 128, 139, 13));
    QVERIFY(credit->fontMetrics().horizontalAdvance(credit->text()) <= 139);
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->geometry(), QRect(32, 152, 75, 25));
  }

  void okCloses() {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    TForm2 about;
    QPoint shownAt;
    // ShowModalOver() returns only after the box closes, so its place is noted and its button
    // pressed from a timer set beforehand.
    QTimer::singleShot(0, &about, [&] {
      shownAt = about.frameGeometry().center();
      about.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    QCOMPARE(about.ShowModalOver(&owner), int(QDialog::Accepted));
    // Centres are whole pixels, so two pixels of total distance are allowed for rounding.
    QVERIFY((shownAt - owner.frameGeometry().center()).manhattanLength() <= 2);
    QVERIFY(about.isHidden());
  }
};

QTEST_MAIN(Form2Test)
#include "Form2Test.moc"
