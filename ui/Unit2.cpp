/*
 * Builds a small dialog of fixed size whose children sit at fixed pixel positions, with no layout
 * to move them. The constructor does all the setup and connects the button to accept, and
 * ShowModalOver then places the dialog and runs it until it is closed.
 */
#include "Unit2.h"

#include <QLabel>
#include <QPushButton>

#include "Artwork.h"
#include "Controls.h"
#include "Unit1.h"

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("About"));
  const QFont font = FormFont();
  setFont(font);
  // The client area inside a 148 x 207 dialog frame (3-pixel borders, 19-pixel caption).
  setFixedSize(142, 182);

  auto* logo = new PictureImage(DrawLogo(), this);
  logo->setObjectName(QStringLiteral("Image1"));
  logo->setGeometry(24, 0, 92, 105);

  auto* name = new QLabel(QLatin1String(kApplicationTitle), this);
  name->setObjectName(QStringLiteral("Label1"));
  name->setGeometry(6, 112, 131, 13);
  name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  QFont bold = font;
  bold.setBold(true);
  name->setFont(bold);

  // The version is joined to the text by the compiler, so VORN_VERSION must be a string literal.
  auto* credit = new QLabel(QStringLiteral("v" VORN_VERSION " by the VORN team"), this);
  credit->setObjectName(QStringLiteral("Label2"));
  credit->setGeometry(0, 128, 139, 13);
  credit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BitBtn1"));
  ok->setGeometry(32, 152, 75, 25);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

int TForm2::ShowModalOver(QWidget* owner) {
  // The owner's centre less half the dialog's own size gives its top left corner. Without an owner
  // the position is left to Qt.
  if (owner) move(owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  return exec();
}
