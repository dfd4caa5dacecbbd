#pragma once
// The About box: the logo, the program's name and a credit line with the version, closed by "OK".
#include <QDialog>

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);
  // Centred over `owner`, modal until "OK" or the close box.
  int ShowModalOver(QWidget* owner);
};
