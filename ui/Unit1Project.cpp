// The main window's project, screen-file and export commands, and the question before
// work not yet saved is dropped.
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

#include "Controls.h"
#include "PictureDialog.h"
#include "Unit1.h"

namespace {

// The last saved path without its extension: a project or an export proposed as
// "level.raw" would replace the codebook saved there.
QString WithoutExtension(const QString& path) {
  const QFileInfo file(path);
  // An empty path or a name without a suffix comes back unchanged, so stripping a path already
  // stripped of its one suffix does nothing more.
  if (path.isEmpty() || file.suffix().isEmpty()) return path;
  // Only the last suffix goes: "art/level.v2.raw" becomes "art/level.v2".
  return file.dir().filePath(file.completeBaseName());
}

}  // namespace

// Shortens lastSaved_ itself before the dialog runs, so the shorter path stays even when the
// dialog is cancelled.
std::optional<std::string> TForm1::ChooseFileToSaveAs(const char* filter, FileKind kind) {
  lastSaved_ = WithoutExtension(lastSaved_);
  return ChooseFileToSave(filter, kind);
}

void TForm1::SaveProject1Click() {
  if (const auto path = ChooseFileToSaveAs(kProjectFilter, FileKind::Project))
    conversion_.SaveProject(WithExtension(*path, "vorn"));
}

void TForm1::OpenProject1Click() {
  // Asked before the file dialog, so a Cancel here ends the command with no file chosen.
  if (!MayDropWork()) return;
  if (const auto path = ChooseFileToOpen(kOpenProjectRequest, FileKind::Project)) OpenProjectAt(*path);
}

// The controls take the opened project's values before the warning, whose box holds this call
// until it is answered.
void TForm1::OpenProjectAt(const std::string& path) {
  const std::string warning = conversion_.OpenProject(path);
  ShowOptions();
  ShowWarning(warning);
}

void TForm1::OpenScreenData1Click() {
  if (const auto path = ChooseFileToOpen(kOpenScreenRequest, FileKind::Screen))
    ShowWarning(conversion_.LoadScreen(*path));
}

void TForm1::Export1Click() {
  const auto path = ChooseFileToSaveAs(kExportFilter, FileKind::Export);
  if (!path) return;
  // The filters stand in the order of the formats.
  const int chosen = static_cast<int>(SaveDialog1->nameFilters().indexOf(SaveDialog1->selectedNameFilter()));
  // indexOf gives -1 when the selected filter is not in the list; std::max turns that into 0, the
  // first format.
  const ExportFormat format = static_cast<ExportFormat>(std::max(chosen, 0));
  conversion_.Export(format, WithExtension(*path, ExportExtension(format)));
}

// True means the current work may be replaced or lost: nothing is unsaved, the user chose Discard,
// or Save left nothing unsaved.
bool TForm1::MayDropWork() {
  if (!conversion_.HasUnsavedWork()) return true;
  QMessageBox box(QMessageBox::Warning, QLatin1String(kApplicationTitle),
                  QStringLiteral("The codebook or a screen has changed since it was last saved."),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setInformativeText(QStringLiteral("Save the work as a project first?"));
  box.setDefaultButton(QMessageBox::Save);
  const auto answer =
      seams_.runQuestionBox ? seams_.runQuestionBox(box) : static_cast<QMessageBox::StandardButton>(box.exec());
  if (answer == QMessageBox::Discard) return true;
  if (answer != QMessageBox::Save) return false;
  SaveProject1Click();
  return !conversion_.HasUnsavedWork();  // a cancelled save dialog keeps the window
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool mayClose = leaving_;
  // mayClose is assigned once MayDropWork has returned, so a save that throws on the way leaves it
  // false and the window open.
  if (!mayClose) Run([&] { mayClose = MayDropWork(); });
  if (mayClose) {
    KeepSettings();
    event->accept();
  } else {
    event->ignore();
  }
}

// An empty string means there is nothing to warn about, so callers pass the result on unchecked.
void TForm1::ShowWarning(const std::string& warning) {
  if (warning.empty()) return;
  QMessageBox box(QMessageBox::Warning, QLatin1String(kApplicationTitle), ErrorBoxText(warning), QMessageBox::Ok, this);
  if (seams_.runErrorBox)
    seams_.runErrorBox(box);
  else
    box.exec();
}

void TForm1::ShowOptions() {
  // Filling the controls would otherwise send their change signals, as if the user had typed or
  // clicked. The blockers hold until the method returns.
  const QSignalBlocker quietThreshold(Edit1);
  const QSignalBlocker quietAdditive(CheckBox1);
  const QSignalBlocker quietGrid(CheckBox2);
  Edit1->setText(QString::fromStdString(conversion_.ThresholdText()));
  CheckBox1->setChecked(conversion_.Additive());
  CheckBox2->setChecked(conversion_.Grid());
  UpDown1->ShowPosition(conversion_.Screen());
  ShowPictureChoice();
  if (PictureDialog1) PictureDialog1->ShowValues(conversion_.Tone(), conversion_.DitherStrength());
}
