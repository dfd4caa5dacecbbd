#pragma once
// The "Quality report" window: a table of every recorded screen (slots used, SAD, exact cells,
// the worst cells) with the whole, the error view of the current screen with its legend (by SAD
// or as seen, as chosen), and buttons that save them. It shows what it is given; the main window
// runs the commands.
#include <QDialog>
#include <functional>

#include "Conversion.h"

class QLabel;
class QRadioButton;
class QTableWidget;

class QualityWindow : public QDialog {
  Q_OBJECT
 public:
  // saveReport / saveView run when their buttons are clicked; saveView is given the error view
  // shown (View::Error or View::SeenError).
  QualityWindow(QWidget* parent, std::function<void()> saveReport, std::function<void(View)> saveView);
  // The report, and the error views of `screen` (0..63; an empty picture where it has none: not
  // processed, or for the seen view, its picture's greys not kept).
  void ShowReport(const QualityReport& report, const Picture& errorView, const Picture& seenView, int screen);
  // Which error view is shown: View::Error (at first) or View::SeenError.
  View Shown() const;
  // The error view's scale: 2 where the window, the rest of it `others` pixels tall, still fits
  // a screen with `available` pixels of height free with the view at twice its height, else 1.
  static int ViewScale(int others, int viewHeight, int available);

 private:
  void ShowView();

  QTableWidget* Table1;
  QRadioButton* SadView1;
  QRadioButton* SeenView1;
  QLabel* ErrorCaption;
  QLabel* ErrorImage;
  Picture errorView_, seenView_;
  int screen_ = 0;
};
