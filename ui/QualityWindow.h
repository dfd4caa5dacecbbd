#pragma once
// The "Quality report" window: a table of every recorded screen (slots used, SAD, exact cells,
// the worst cells) with the whole, the error view of the current screen with its legend, and
// buttons that save them. It shows what it is given; the main window runs the commands.
#include <QDialog>
#include <functional>

#include "Conversion.h"

class QLabel;
class QTableWidget;

class QualityWindow : public QDialog {
  Q_OBJECT
 public:
  // saveReport / saveView run when their buttons are clicked.
  QualityWindow(QWidget* parent, std::function<void()> saveReport, std::function<void()> saveView);
  // The report, and the error view of `screen` (0..63; an empty picture when it has none).
  void ShowReport(const QualityReport& report, const Picture& errorView, int screen);

 private:
  QTableWidget* Table1;
  QLabel* ErrorCaption;
  QLabel* ErrorImage;
};
