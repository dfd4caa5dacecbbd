// Pictures into screens in one go, and the screens overview.
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QScopedValueRollback>

#include "Controls.h"
#include "PacedProgress.h"
#include "ScreensWindow.h"
#include "Unit1.h"

// Sets the dialog up for several files, puts its mode back, and hands the paths to
// ProcessPictures.
void TForm1::OpenPicturesAsScreens1Click() {
  QFileDialog& dialog = OpenDialog();
  dialog.setWindowTitle(QStringLiteral("Open Pictures as Screens"));
  dialog.setNameFilter(NameFilterOf(kOpenImageRequest.filter));
  dialog.setDirectory(StartFolder(FileKind::Picture));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  const std::optional<QString> chosen = RunFileDialog(dialog);
  // The seam answers with one path, which becomes a list of one; the real dialog is asked for the
  // whole selection, since chosen holds a single path.
  const QStringList files = seams_.runFileDialog ? QStringList{chosen.value_or(QString())} : dialog.selectedFiles();
  // The dialog outlives this call, so its mode is set back before the early return below.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!chosen || chosen->isEmpty() || files.isEmpty()) return;
  RememberFolder(FileKind::Picture, files.first());
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(QFile::encodeName(file).toStdString());
  ProcessPictures(paths);
}

void TForm1::OpenFolderAsScreens1Click() {
  QFileDialog& dialog = OpenDialog();
  dialog.setWindowTitle(QStringLiteral("Open Folder as Screens"));
  dialog.setDirectory(StartFolder(FileKind::Picture));
  dialog.setFileMode(QFileDialog::Directory);
  const std::optional<QString> chosen = RunFileDialog(dialog);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!chosen || chosen->isEmpty()) return;
  // The closing slash makes the chosen folder the directory part of the path; without it "art/set"
  // would have "art" as its directory.
  RememberFolder(FileKind::Picture, *chosen + QStringLiteral("/"));
  // The folder goes in as a single entry, and PicturesToProcess makes the list from it.
  ProcessPictures({QFile::encodeName(*chosen).toStdString()});
}

void TForm1::ProcessPictures(const std::vector<std::string>& chosen) {
  const std::vector<std::string> paths = PicturesToProcess(chosen);
  QProgressDialog progress(QStringLiteral("Processing pictures into screens\u2026"), QStringLiteral("Cancel"), 0,
                           static_cast<int>(paths.size()), this);
  progress.setObjectName(QStringLiteral("ScreensProgress1"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  // picture counts from zero, so the label adds one. With screen 3 current, the label names screen
  // 3 while done is 0 and screen 4 afterwards.
  const auto keepGoing = [&](std::size_t picture, int done) {
    progress.setValue(static_cast<int>(picture));
    progress.setLabelText(QStringLiteral("Picture %1 of %2 into screen %3")
                              .arg(picture + 1)
                              .arg(paths.size())
                              .arg(conversion_.Screen() + (done > 0 ? 1 : 0)));
    FollowScreens();
    // Lets a click on Cancel arrive before wasCanceled is read on the next line.
    LetEventsThrough(progress);
    return !progress.wasCanceled();
  };
  try {
    // Sets the flag for the length of the run and puts its former value back on return or throw,
    // before the catch block starts.
    const QScopedValueRollback<bool> holding(holdingEvents_, true);
    conversion_.ProcessEach(paths, keepGoing);
  } catch (...) {
    // Screens may have advanced before the failure, so the position is brought up to date before
    // the error goes on.
    UpDown1->ShowPosition(conversion_.Screen());
    throw;
  }
  UpDown1->ShowPosition(conversion_.Screen());
  if (progress.wasCanceled()) ShowStatus("Cancelled: the screens processed so far stay");
}

void TForm1::Screens1Click() {
  // Built and connected on first use, then reused; connecting again at each click would run the
  // handlers several times per signal.
  if (!screens_) {
    screens_ = new ScreensWindow(conversion_, this);
    connect(screens_, &ScreensWindow::ScreenChosen, this,
            [this](int screen) { Run([=, this] { ChooseScreenShown(screen); }, kResult); });
    connect(screens_, &ScreensWindow::ShowSourceAsked, this,
            [this](int screen) { Run([=, this] { ShowSourceOf(screen); }); });
  }
  // FollowScreens passes over a hidden window, so it is brought up to date here before it shows.
  screens_->Follow();
  screens_->show();
  screens_->raise();
  screens_->activateWindow();
}

void TForm1::FollowScreens() {
  if (screens_ && screens_->isVisible()) screens_->Follow();
}

void TForm1::ChooseScreenShown(int screen) {
  // The position control follows after the choice, so a choice that throws leaves it as it was.
  conversion_.ChooseScreen(screen);
  UpDown1->ShowPosition(screen);
}

void TForm1::ShowSourceOf(int screen) {
  conversion_.Reopen(screen);
  ShowOptions();
}
