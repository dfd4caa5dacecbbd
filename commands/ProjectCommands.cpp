// Project files, reopening a screen file, and exports.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "CharacterSheet.h"
#include "Charset.h"
#include "Codebook.h"
#include "CodebookFiles.h"
#include "Conversion.h"
#include "Decoders.h"
#include "Failure.h"
#include "PictureLoading.h"
#include "ScreenMapping.h"

namespace {

// A relative path in a project counts from the project's folder.
std::string PicturePathIn(const std::string& projectPath, const std::string& picturePath) {
  const std::filesystem::path picture(picturePath);
  if (picture.is_absolute()) return picturePath;
  return (std::filesystem::path(projectPath).parent_path() / picture).string();
}

}  // namespace

void Conversion::ShowScreenResult() {
  ws_->ResultView.DrawPicture(DrawScreenPicture(*ws_, screen_), 0, 0);
  SnapshotResult(*ws_);
}

void Conversion::SaveProject(const std::string& path) {
  Workspace& ws = *ws_;
  Project project;
  EncodeCharset(ws);
  std::copy(ws.CharsetImage, ws.CharsetImage + kCharsetBytes, project.charset.begin());
  project.cursor = ws.CodebookCursor;
  project.processed = ws.Processed;
  for (int n = 0; n < kScreens; ++n) {
    const std::uint8_t* cells = ws.ScreenBank + kScreenStride * n;
    std::copy(cells, cells + kCellsPerScreen, project.screens.begin() + kCellsPerScreen * n);
  }
  project.work = records_.holdsWork;
  for (int n = 0; n < kScreens; ++n)
    if (records_.training[n]) project.training[n] = PackTraining(*records_.training[n]);
  for (int n = 0; n < kScreens; ++n)
    if (records_.origins[n]) {
      project.sources[n] = records_.origins[n]->source;
      if (records_.origins[n]->greys) project.greys[n] = PackGreys(*records_.origins[n]->greys);
    }
  project.locked = records_.locked;
  project.options = {options_, screen_};
  if (ws.PictureLoaded)
    project.picture = ProjectPicture{std::filesystem::absolute(path_).string(), scroll_.h, scroll_.v};
  else
    project.picture = pictureMissing_;
  SaveProjectFile(project, path);
  saved_.KeepAll(ws);
  front_.ShowStatus("Saved project " + path);
}

std::string Conversion::OpenProject(const std::string& path) {
  // Everything is read, decoded and framed before anything changes.
  const Project project = OpenProjectFile(path);
  std::optional<Picture> decoded;
  Picture framed;
  std::string warning;
  const std::string picturePath = project.picture ? PicturePathIn(path, project.picture->path) : std::string();
  DecodeScale scale;
  if (project.picture) {
    // Decoded as Open Image decodes it in the project's framing.
    const bool framing = project.options.frame != FrameMode::Actual;
    scale = {framing ? kViewWidth : 0, framing ? kViewHeight : 0};
    const FrameMode before = options_.frame;
    try {
      decoded = ReadPictureFile(picturePath, &scale);
      options_.frame = project.options.frame;
      framed = Framed(*decoded);
      options_.frame = before;
    } catch (const Failure& failure) {
      options_.frame = before;
      decoded.reset();
      warning =
          "The project's picture could not be opened, so the project opened without it: " + std::string(failure.what());
    }
  }
  TakeProject(project, std::move(decoded), framed, picturePath);
  if (HasPicture()) decodedScale_ = scale.reducedBy;
  if (project.picture && !HasPicture()) pictureMissing_ = project.picture;
  front_.ShowScroll(scroll_);
  front_.ShowStatus("Opened project " + path);
  return warning;
}

// Starts again from a workspace as fresh as at start-up, so the views show what the
// project holds and nothing of what was open before.
void Conversion::TakeProject(const Project& project, std::optional<Picture> decoded, Picture& framed,
                             const std::string& picturePath) {
  *ws_ = std::move(*std::make_unique<Workspace>());
  Workspace& ws = *ws_;
  Clear(ws);
  screen_ = project.options.screen;
  rangeMeasured_ = false;
  TakeOptions(project.options);

  std::copy(project.charset.begin(), project.charset.end(), ws.CharsetImage);
  DecodeCharset(ws);
  ws.CodebookCursor = project.cursor;
  HighlightSlot(ws, ws.CodebookCursor);
  for (int n = 0; n < kScreens; ++n) {
    const auto cells = project.screens.begin() + kCellsPerScreen * n;
    std::copy(cells, cells + kCellsPerScreen, ws.ScreenBank + kScreenStride * n);
  }
  records_.holdsWork = project.work;
  for (int n = 0; n < kScreens; ++n) {
    records_.training[n].reset();
    if (project.training[n].empty()) continue;
    auto record = std::make_shared<ScreenCells>();
    UnpackTraining(project.training[n], *record);
    records_.training[n] = std::move(record);
  }
  for (int n = 0; n < kScreens; ++n) {
    records_.origins[n].reset();
    if (!project.sources[n]) continue;
    auto origin = std::make_shared<ScreenOrigin>();
    origin->source = *project.sources[n];
    if (!project.greys[n].empty()) {  // a screen's greys belong with its source
      auto greys = std::make_shared<ScreenGreys>();
      UnpackGreys(project.greys[n], *greys);
      origin->greys = std::move(greys);
    }
    records_.origins[n] = std::move(origin);
  }
  records_.locked = project.locked;
  records_.sadBeforeOptimise.fill(kSadNotKnown);  // a project file does not keep them
  ws.Processed = project.processed;

  scroll_ = {};
  path_.clear();
  gifFrame_ = 0;
  decoded_ = Picture{};
  pictureMissing_.reset();
  if (decoded) {
    TakePicture(*decoded, framed);
    ws.PictureLoaded = true;
    path_ = picturePath;
    decodedScale_ = 1;
    scroll_.h = std::clamp(project.picture->horizontal, scroll_.hMinimum, 0);
    scroll_.v = std::clamp(project.picture->vertical, scroll_.vMinimum, 0);
    ShowSource();
  }
  if (ws.Processed || records_.holdsWork[screen_]) ShowScreenResult();
  saved_.KeepAll(ws);
  history_.Clear();
}

std::string Conversion::LoadScreen(const std::string& path) {
  int empty = 0;
  history_.Change("Open Screen Data", [&] {
    empty = ReadScreenFile(*ws_, screen_, path);
    records_.holdsWork[screen_] = true;
    ws_->Processed = true;
    records_.training[screen_].reset();  // the cells it was processed from are not these
    records_.origins[screen_].reset();   // nor is the picture
    records_.sadBeforeOptimise[screen_] = kSadNotKnown;
  });
  ShowScreenResult();
  saved_.KeepScreen(*ws_, screen_);
  front_.ShowStatus("Opened " + path + " into screen " + std::to_string(screen_));
  if (empty == 0) return {};
  return std::to_string(empty) + (empty == 1 ? " cell names an empty slot of the codebook, which shows black"
                                             : " cells name empty slots of the codebook, which show black");
}

std::vector<std::string> Conversion::Export(ExportFormat format, const std::string& path) {
  std::vector<int> screens;
  for (int n = 0; n < kScreens; ++n)
    if (records_.holdsWork[n]) screens.push_back(n);
  const std::vector<std::string> written = ExportWork(*ws_, screens, format, path, frameDelay_);
  std::string list;
  for (const std::string& file : written) list += (list.empty() ? "" : ", ") + file;
  front_.ShowStatus("Exported " + list);
  return written;
}

void Conversion::SetFrameDelay(int ms) {
  if (ms < 10 || ms > kMaxFrameDelayMs)
    throw Failure("a frame delay runs from 10 to " + std::to_string(kMaxFrameDelayMs) + " ms, not " + std::to_string(ms));
  frameDelay_ = ms;
}
