// The main window's Codebook menu: "Optimise...", "Best Picture", "Match by" and "Quality
// report...", each one command of the conversion.
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QTimer>

#include "PacedProgress.h"
#include "QualityWindow.h"
#include "ScreenFit.h"
#include "Summary.h"
#include "Unit1.h"

// Fits the codebook to the processed screens or to the open picture, and reports how well it does.
// Both fitting commands check that they have something to work on, then hand a callable to
// RunOptimising, which supplies the progress dialog and the keep-going test and turns the summary
// into status text. The quality window is made on first request along with its timer; after that,
// FollowQuality only restarts the timer, and the timeout refills the window through
// ShowQualityReport. Commands chosen from menus or from the report window go through the window's
// common error handling, while the timer catches its own failures.
void TForm1::FillCodebookMenu(QMenu* menu) {
  const auto add = [&](const char* name, const char* caption, void (TForm1::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    OnClick(action, handler);
  };
  add("Optimise1", "&Optimise…", &TForm1::Optimise1Click);
  menu->addAction(KeyedItem("BestPicture1"));
  QMenu* match = menu->addMenu(QStringLiteral("Matc&h by"));
  match->setObjectName(QStringLiteral("MatchBy1"));
  match->menuAction()->setObjectName(QStringLiteral("MatchBy1"));
  // The group is exclusive by default, so checking one way unchecks the other.
  auto* matches = new QActionGroup(match);
  const std::pair<Matching, const char*> ways[] = {{Matching::Sad, "&Least difference from the preview"},
                                                   {Matching::Seen, "&As seen (the picture itself)"}};
  for (const auto& [way, caption] : ways) {
    QAction* action = match->addAction(QString::fromUtf8(caption));
    action->setObjectName(way == Matching::Sad ? QStringLiteral("MatchSad1") : QStringLiteral("MatchSeen1"));
    action->setCheckable(true);
    action->setChecked(conversion_.Match() == way);
    matches->addAction(action);
    // Connected to triggered, which setChecked does not emit, so refreshing the check marks below
    // never runs the command.
    connect(action, &QAction::triggered, this, [this, way = way] { Run([this, way] { conversion_.ChooseMatch(way); }, kNoView); });
  }
  // The matching can change after the menu was filled, so the marks are set again at each opening.
  // With Sad in force, MatchSeen1 compares true with false and is unchecked, while MatchSad1
  // compares false with false and is checked.
  connect(match, &QMenu::aboutToShow, this, [this, match] {
    for (QAction* action : match->actions())
      action->setChecked((action->objectName() == QLatin1String("MatchSeen1")) == (conversion_.Match() == Matching::Seen));
  });
  add("QualityReport1", "&Quality report…", &TForm1::QualityReport1Click);
  AddSlotItems(menu);
}

namespace {

const char kNothingProcessed[] = "Process a screen first: the codebook is fitted to the processed screens";

}  // namespace

void TForm1::Optimise1Click() {
  if (conversion_.TrainingRecords() == 0) return ShowStatus(kNothingProcessed);
  QInputDialog ask(this);
  ask.setObjectName(QStringLiteral("OptimiseDialog1"));
  ask.setWindowTitle(QStringLiteral("Optimise"));
  ask.setLabelText(QStringLiteral("Fit the codebook to every processed screen, in at most this many slots:"));
  ask.setInputMode(QInputDialog::IntInput);
  ask.setIntRange(1, kSlots);
  ask.setIntValue(kSlots);
  std::optional<int> budget;
  if (seams_.runSlotsDialog)
    budget = seams_.runSlotsDialog(ask);
  else if (ask.exec() == QDialog::Accepted)
    budget = ask.intValue();
  if (!budget) return;

  // Capturing budget by reference works because RunOptimising calls the fit before it returns.
  RunOptimising([&](const std::function<bool()>& keepGoing) { return conversion_.Optimise(*budget, keepGoing); });
}

void TForm1::BestPicture1Click() {
  if (!conversion_.HasPicture()) return ShowStatus("Best Picture: open a picture first");
  RunOptimising([&](const std::function<bool()>& keepGoing) { return conversion_.BestPicture(keepGoing); });
}

// The fit runs on this thread and calls keepGoing as it works; that call is what lets the dialog
// paint and its Cancel be noticed. An equal minimum and maximum make the bar a busy indicator,
// since the length of a fit is not known ahead.
void TForm1::RunOptimising(const std::function<OptimiseSummary(const std::function<bool()>&)>& fit) {
  QProgressDialog progress(QStringLiteral("Optimising the codebook…"), QStringLiteral("Cancel"), 0, 0, this);
  progress.setObjectName(QStringLiteral("OptimiseProgress1"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  const auto keepGoing = [&] {
    if (seams_.keepOptimising) return seams_.keepOptimising();
    progress.setValue(0);  // lets the dialog appear once the work has run long enough
    LetEventsThrough(progress);
    return !progress.wasCanceled();
  };
  // The lambda limits the hold to the fit itself: the flag returns to its former value even when
  // the fit throws, and before the status and the quality report are updated.
  const OptimiseSummary summary = [&] {
    const QScopedValueRollback<bool> holding(holdingEvents_, true);
    return fit(keepGoing);
  }();
  if (summary.cancelled) {
    ShowStatus("Optimise cancelled: the codebook is as it was");
    return;
  }
  const std::string note = OptimiseNote(summary);
  ShowStatus((note.empty() ? "" : note + "; ") + CodebookSummary(conversion_) +
             (summary.keptOld ? " (the codebook was as good and stays)" : ""));
  summaryShown_ = true;  // a later change shows the summary again, without the note
  // Not this command's own change, nor one it left waiting for the summary's pace.
  noteHeld_ = !note.empty() || summary.keptOld;
  if (noteHeld_) summaryDue_ = false;
  // An open report is refilled at once instead of after the timer's pause; this also raises its
  // window.
  if (QualityWindow1 && QualityWindow1->isVisible()) QualityReport1Click();
}

void TForm1::QualityReport1Click() {
  if (conversion_.TrainingRecords() == 0) return ShowStatus(kNothingProcessed);
  const bool first = !QualityWindow1;
  if (!QualityWindow1) {
    QualityWindow1 = new QualityWindow(
        this, [this] { Run([this] { SaveReport1Click(); }); },
        [this](View view) { Run([this, view] { SaveErrorView1Click(view); }); });
    // Owned by the quality window, so the two are destroyed together.
    qualityPace_ = new QTimer(QualityWindow1);
    qualityPace_->setSingleShot(true);
    qualityPace_->setInterval(150);
    connect(qualityPace_, &QTimer::timeout, this, [this] {
      // The window may have been closed during the 150 ms wait.
      if (!QualityWindow1->isVisible()) return;
      try {
        ShowQualityReport();
      } catch (...) {}  // as the summary: a report that cannot be made now leaves the last one
    });
  }
  ShowQualityReport();
  if (first) PlaceBesideOwner(*QualityWindow1, *this);  // where the screen has room, the window stays in sight
  QualityWindow1->show();
  QualityWindow1->raise();
}

// Starting a running timer begins its wait anew: changes at 0, 100 and 200 ms give one report, at
// about 350 ms. The window test also guards the timer, which exists only once the window does.
void TForm1::FollowQuality() {
  if (QualityWindow1 && QualityWindow1->isVisible()) qualityPace_->start();
}

// Needs the quality window to exist already. A screen without a training record gets two empty
// pictures, and the as-seen error view is asked for only when what that screen was seen as is
// known.
void TForm1::ShowQualityReport() {
  const QualityReport report = conversion_.Report();
  const int screen = conversion_.Screen();
  const bool processed = conversion_.HasTrainingRecord(screen);
  QualityWindow1->ShowReport(report, processed ? conversion_.ErrorView() : Picture{},
                             processed && conversion_.SeenOf(screen).known ? conversion_.SeenErrorView() : Picture{},
                             screen);
}

void TForm1::SaveReport1Click() {
  // The last name saved is proposed without its extension, so that taking the proposal after
  // "Save Codebook" puts the report beside the codebook file instead of over it.
  if (const auto path = ChooseFileToSaveAs(kReportFilter, FileKind::Report))
    conversion_.SaveReport(WithExtension(*path, "json"));
}

void TForm1::SaveErrorView1Click(View view) { ExportView(view); }
