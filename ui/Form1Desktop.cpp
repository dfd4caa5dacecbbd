// What the main window offers a desktop user around its commands: recent pictures, drops,
// the title, the status after saves, view exports, the zoom window and its place on screen.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "Controls.h"
#include "Dropping.h"
#include "Failure.h"
#include "ScreenFit.h"
#include "Summary.h"
#include "Unit1.h"
#include "ZoomWindow.h"

namespace {

// The one local file a drag carries, or nothing.
QString DraggedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return {};
  return data->urls().front().toLocalFile();
}

// A desktop hands projects over too, known as the file dialogs know them: by their extension.
bool NamesProject(const QString& path) {
  return path.endsWith(QLatin1Char('.') + QLatin1String(kOpenProjectRequest.defaultExtension), Qt::CaseInsensitive);
}

// The test ignores case, so "a.PNG" stays as it is, while "a.jpg" becomes "a.jpg.png". The name is
// decoded only for the test; the path's own bytes are kept.
std::string WithPngExtension(std::string path) {
  const QString name = QFile::decodeName(path.c_str());
  if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) path += ".png";
  return path;
}

}  // namespace

std::unique_ptr<TForm1> NewProgramWindow() {
  auto form = std::make_unique<TForm1>();
  form->OfferAboutBox();
  form->RestoreSettings();
  form->PlaceOnScreen();
  return form;
}

void TForm1::PlaceOnScreen() {
  if (const QScreen* shown = screen()) PlaceWithin(*this, shown->availableGeometry());
  if (!keptPlace_) return;
  // Where the last run left it, if the whole frame lies on one screen there. The content is
  // put back where it was: a move places the frame where the platform knows it before the
  // window shows and the content where it does not (X11), so the two would drift apart.
  const QPoint edges = geometry().topLeft() - frameGeometry().topLeft();
  const QScreen* there = QGuiApplication::screenAt(*keptPlace_);
  if (there && there->availableGeometry().contains(QRect(*keptPlace_ - edges, frameGeometry().size())))
    setGeometry(QRect(*keptPlace_, size()));
}

void TForm1::OpenAtStart(const QString& path) {
  if (NamesProject(path)) {
    Run([this, path] { OpenProjectAt(QFile::encodeName(path).toStdString()); });
    return;
  }
  Run([this, path] { OpenPictureAt(QFile::encodeName(path).toStdString()); });
}

void TForm1::OpenPictureAt(const std::string& path) {
  conversion_.OpenImage(path);
  const QString file = QFile::decodeName(path.c_str());
  AddRecentPicture(file);
  FillRecentMenu();
}

void TForm1::FollowTitle() {
  // Whatever showed the picture: Open Image, a project, Open Pictures as Screens, Show Source.
  const std::string path = conversion_.PicturePath();
  if (path == titlePath_) return;
  titlePath_ = path;
  const QString name = QFileInfo(QFile::decodeName(path.c_str())).fileName();
  setWindowTitle(name.isEmpty() ? QLatin1String(kApplicationTitle)
                                : QLatin1String(kApplicationTitle) + QStringLiteral(" \u2013 ") + name);
}

void TForm1::OpenRecent(const QString& path) {
  // A picture gone since goes off the list; opening it still says why it cannot be read.
  if (!QFileInfo::exists(path)) {
    RemoveRecentPicture(path);
    FillRecentMenu();
  }
  RememberFolder(FileKind::Picture, path);
  OpenPictureAt(QFile::encodeName(path).toStdString());
}

void TForm1::AddRecentMenu(QMenu* file) {
  recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
  recentMenu_->setObjectName(QStringLiteral("OpenRecent1"));
  FillRecentMenu();
}

void TForm1::FillRecentMenu() {
  if (!recentMenu_) return;  // the File menu makes it, filled, when first opened
  recentMenu_->clear();
  const QStringList recent = RecentPictures();
  for (const QString& path : recent) {
    QAction* action = recentMenu_->addAction(QFileInfo(path).fileName());
    action->setToolTip(path);
    connect(action, &QAction::triggered, this, [this, path] { Run([this, path] { OpenRecent(path); }); });
  }
  recentMenu_->setEnabled(!recent.isEmpty());
}

void TForm1::AddExportItems(QMenu* file) {
  file->addSeparator();
  QMenu* views = file->addMenu(QStringLiteral("Export &View as PNG"));
  views->setObjectName(QStringLiteral("ExportView1"));
  const std::pair<View, const char*> items[] = {{View::Source, "&Source\u2026"},
                                                {View::Preview, "&Preview\u2026"},
                                                {View::Result, "&Result\u2026"},
                                                {View::Codebook, "&Codebook\u2026"},
                                                {View::Error, "&Error\u2026"},
                                                {View::SeenError, "Error &As Seen\u2026"}};
  for (const auto& [view, caption] : items) {
    // The captions hold an ellipsis beyond Latin-1, so they are read as UTF-8.
    QAction* action = views->addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this, [this, view] { Run([this, view] { ExportView(view); }, kNoView); });
  }
  QAction* sheet = file->addAction(QStringLiteral("Export Character S&heet as PNG\u2026"));
  sheet->setObjectName(QStringLiteral("ExportSheet1"));
  connect(sheet, &QAction::triggered, this, [this] { Run([this] { ExportCharacterSheet(); }, kNoView); });
  QAction* gif = file->addAction(QStringLiteral("Export Screens as &GIF\u2026"));
  gif->setObjectName(QStringLiteral("ExportGif1"));
  connect(gif, &QAction::triggered, this, [this] { Run([this] { ExportScreensGif(); }, kNoView); });
  file->addSeparator();
}

void TForm1::FillViewMenu(QMenu* view) {
  QAction* zoom = view->addAction(QStringLiteral("&Zoom\u2026"));
  zoom->setObjectName(QStringLiteral("Zoom1"));
  connect(zoom, &QAction::triggered, this, [this] { Run([this] { ShowZoom(); }, kNoView); });
  QAction* screens = view->addAction(QStringLiteral("&Screens\u2026"));
  screens->setObjectName(QStringLiteral("Screens1"));
  connect(screens, &QAction::triggered, this, [this] { Run([this] { Screens1Click(); }, kNoView); });
}

void TForm1::ExportView(View view) {
  // An error view of a screen not processed (or, as seen, without its picture's greys)
  // cannot be drawn: no dialog, and the status line says why.
  if (view == View::Error || view == View::SeenError) {
    try {
      (void)(view == View::Error ? conversion_.ErrorView() : conversion_.SeenErrorView());
    } catch (const Failure& refusal) {
      ShowStatus(std::string("Export View as PNG: ") + refusal.what());
      return;
    }
  }
  const std::string name = std::string(kViewNames[view]) + ".png";
  const auto path = ChooseFileToSave(kPngFilter, FileKind::Png, QString::fromStdString(name));
  if (!path) return;
  const std::string png = WithPngExtension(*path);
  conversion_.SaveView(view, png);
  ShowSaved(png);
}

void TForm1::ExportScreensGif() {
  // With nothing to animate it cannot run: no dialog, and the status line says why.
  bool anyWork = false;
  for (int screen = 0; screen <= kLastScreen && !anyWork; ++screen) anyWork = conversion_.HoldsWork(screen);
  if (!anyWork) {
    ShowStatus("Export Screens as GIF: no screen holds work yet");
    return;
  }
  const auto path = ChooseFileToSave(kGifFilter, FileKind::Export, QStringLiteral("screens.gif"));
  if (!path) return;
  conversion_.Export(ExportFormat::Gif, WithExtension(*path, "gif"));
}

void TForm1::ExportCharacterSheet() {
  const auto path = ChooseFileToSave(kPngFilter, FileKind::Png, QStringLiteral("characters.png"));
  if (!path) return;
  const std::string png = WithPngExtension(*path);
  conversion_.SaveCharacterSheet(png);
  ShowSaved(png);
}

void TForm1::ShowZoom() {
  // The window is made on the first call and kept; it is handed the preview and result views once,
  // and later calls only bring it back.
  if (!zoom_) {
    const Workspace& ws = conversion_.Work();
    zoom_ = new ZoomWindow(ws.PreviewView, ws.ResultView, this);
    zoom_->SetFactor(zoomFactor_);
    // The pointer over the zoomed preview points as over the preview itself.
    connect(zoom_, &ZoomWindow::Hovered, this,
            [this](int x, int y) { Run([=, this] { Image3MouseMove(x, y); }, kNoView); });
  }
  zoom_->show();
  // show() alone would leave a window that is already open behind the others and without the
  // focus.
  zoom_->raise();
  zoom_->activateWindow();
}

void TForm1::ShowHoverBox(int x, int y) {
  // Negative points must go before the rounding below: -3 / 8 * 8 is 0, which would mark the first
  // cell.
  if (!conversion_.HasResult() || x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) return;
  // Rounds down to the 8 x 8 cell under the pointer: (13, 22) gives the box at (8, 16).
  const QRect box(x / 8 * 8, y / 8 * 8, 8, 8);
  if (box == hoverBox_) return;  // drawn again where it was: nothing changed on screen
  // A box moved to a neighbouring cell: one repaint of the two, which costs less than two.
  const QRect both = hoverBox_.united(box);
  // From (0, 0) to (8, 0) the union is 16 x 8 = 128 pixels, within the limit, so one area is
  // enough. A diagonal step gives 16 x 16 = 256 and keeps the two boxes apart. With an empty old
  // box the union is the new box alone, 64 pixels.
  const bool neighbours = both.width() * both.height() <= 2 * 8 * 8;
  const QRect changes[] = {neighbours ? both : hoverBox_, neighbours ? QRect() : box};
  for (const QRect& changed : changes) {
    Image4->UpdateArea(changed, true);  // the box follows the pointer without waiting for the event loop
    if (zoom_ && !changed.isEmpty()) zoom_->ShowChanges(QRect(), changed);
  }
  hoverBox_ = box;
}

// Call it once the file is written: the size is read from the disk, not from what was to be saved.
// An empty path shows nothing.
void TForm1::ShowSaved(const std::string& path) {
  if (path.empty()) return;
  const QFileInfo saved(QFile::decodeName(path.c_str()));
  ShowStatus(QStringLiteral("Saved %1, %2 bytes").arg(saved.fileName()).arg(saved.size()).toStdString());
}

void TForm1::ShowSummary() {
  if (!conversion_.HasPicture()) return;
  ShowStatus(CodebookSummary(conversion_));
  summaryShown_ = true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Accepting here is what lets Qt deliver the drop later. Only the number and kind of the URLs
  // are tested; the file itself is looked at in dropEvent.
  if (!DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  if (NamesProject(file)) {
    Run([this, file] {
      if (!MayDropWork()) return;
      RememberFolder(FileKind::Project, file);
      OpenProjectAt(QFile::encodeName(file).toStdString());
    });
    return;
  }
  Run([this, file] {
    const std::string path = QFile::encodeName(file).toStdString();
    switch (WhatFileHolds(path)) {
      case Openable::Picture:
        RememberFolder(FileKind::Picture, file);
        OpenPictureAt(path);
        break;
      case Openable::Codebook:
        RememberFolder(FileKind::Codebook, file);
        conversion_.OpenCodebook(path);
        break;
      case Openable::Neither:
        throw Failure(path + " is neither a picture (JPEG, BMP, PNG or GIF) nor a 2048-byte codebook");
    }
  });
}
