// Codebook and screen files, project files, and exports.
#include "ProjectCommands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "CharacterSheet.h"
#include "Charset.h"
#include "Codebook.h"
#include "CodebookFiles.h"
#include "Decoders.h"
#include "Exports.h"
#include "Failure.h"
#include "PictureLoading.h"
#include "PictureState.h"
#include "ProjectFile.h"
#include "SafeSave.h"
#include "ScreenMapping.h"
#include "WorkState.h"

namespace {

// A relative path in a project counts from the project's folder.
std::string PicturePathIn(const std::string& projectPath, const std::string& picturePath) {
  const std::filesystem::path picture(picturePath);
  // A project in the folder work that names pics/b.png gives that name under work; an absolute
  // path comes back exactly as the project wrote it.
  if (picture.is_absolute()) return picturePath;
  return (std::filesystem::path(projectPath).parent_path() / picture).string();
}

}  // namespace

// The workspace, records, history and saved copy are references to what work owns, taken here
// once. They stay good when a project is opened, because TakeProject assigns into the same
// workspace instead of replacing it. What is passed in must outlive this object.
FileCommands::FileCommands(WorkState& work, PictureState& picture, const OptimiserCommands& optimiser, FrontEnd& front,
                           const Guard& guard)
    : work_(work),
      ws_(work.Space()),
      records_(work.Records()),
      history_(work.History()),
      saved_(work.Saved()),
      picture_(picture),
      optimiser_(optimiser),
      front_(front),
      guard_(guard),
      frameDelay_(kDefaultFrameDelayMs) {}

// Reading goes through Change, so a file that fails part way leaves the codebook as it was and
// adds no step. KeepCodebook comes after it, once the codebook really is what the file holds.
void FileCommands::OpenCodebook(const std::string& path) {
  history_.Change("Open Codebook", [&] { ReadCodebookFile(ws_, path); });
  saved_.KeepCodebook(ws_);
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(path, unknown);
  // The error is tested before the size: on failure file_size gives the largest value of its type,
  // which would pass for an overlong file. An unknown size just means no note.
  if (!unknown && size > static_cast<std::uintmax_t>(kCharsetBytes))
    front_.ShowStatus(std::filesystem::path(path).filename().string() + ": " + std::to_string(size) +
                      " bytes, its first " + std::to_string(kCharsetBytes) + " read as the codebook");
}

// Counted as saved after the write, so a write that throws leaves the codebook as unsaved as it
// was.
void FileCommands::SaveCodebook(const std::string& path) {
  WriteCodebookFile(ws_, path);
  saved_.KeepCodebook(ws_);
}

// The character set is packed before choose is called, so a failure in packing comes before a name
// is asked for. Returns the path written, which is the chosen name as CodebookFileName makes it,
// or an empty string when nothing was chosen.
std::string FileCommands::SaveCodebookChosen(const std::function<std::optional<std::string>()>& choose) {
  EncodeCharset(ws_);
  const std::optional<std::string> chosen = choose();
  if (!chosen) return {};
  const std::string path = CodebookFileName(*chosen);
  SaveCodebook(path);
  return path;
}

bool FileCommands::ReadyToSaveScreen() const {
  return guard_.Ready(work_.HasResult(), "no screen has been processed yet", "Save the screen");
}

void FileCommands::SaveScreen(const std::string& path) {
  if (!ReadyToSaveScreen()) return;
  WriteScreenFile(ws_, work_.Screen(), path);
  saved_.KeepScreen(ws_, work_.Screen());
}

// Asks first, so that a refusal returns an empty string and not a path nothing was written to.
// SaveScreen asks again because it is also called directly.
std::string FileCommands::SaveScreenNamed(const std::string& chosen) {
  if (!ReadyToSaveScreen()) return {};
  const std::string path = ScreenFileName(chosen, work_.Screen());
  SaveScreen(path);
  return path;
}

void FileCommands::SaveProject(const std::string& path) {
  Workspace& ws = ws_;
  SavingWithMemory(path, [&] {
    Project project;
    // CharsetImage does not follow the edits to the codebook, so it has to be packed here before
    // it is copied into the project.
    EncodeCharset(ws);
    std::copy(ws.CharsetImage, ws.CharsetImage + kCharsetBytes, project.charset.begin());
    project.cursor = ws.CodebookCursor;
    project.processed = ws.Processed;
    // Screens start kScreenStride apart in the bank but lie kCellsPerScreen apart in the project,
    // so each is copied on its own; OpenProject spreads them out again the same way.
    for (int n = 0; n < kScreens; ++n) {
      const std::uint8_t* cells = ws.ScreenBank + kScreenStride * n;
      std::copy(cells, cells + kCellsPerScreen, project.screens.begin() + kCellsPerScreen * n);
    }
    project.work = records_.holdsWork;
    for (int n = 0; n < kScreens; ++n)
      if (records_.training[n]) project.training[n] = PackTraining(*records_.training[n]);
    // Greys are stored under an origin, so a screen without a source writes neither.
    for (int n = 0; n < kScreens; ++n)
      if (records_.origins[n]) {
        project.sources[n] = records_.origins[n]->source;
        if (records_.origins[n]->greys) project.greys[n] = PackGreys(*records_.origins[n]->greys);
      }
    project.locked = records_.locked;
    project.options = {picture_.Options(), work_.Screen()};
    // This may be a picture that an opened project named but could not show, so saving again does
    // not lose its name.
    project.picture = picture_.PictureToKeep();
    SaveProjectFile(project, path);
  });
  // Reached when the write has not thrown; until then the work still counts as unsaved.
  saved_.KeepAll(ws);
  front_.ShowStatus("Saved project " + path);
}

// Works in two stages: the file is read and its picture decoded here, then TakeProject replaces
// the work. A project that cannot be read throws with the work untouched, while a picture that
// cannot be read costs a warning, which is returned; empty means there was none.
std::string FileCommands::OpenProject(const std::string& path) {
  // Everything is read, decoded and framed before anything changes.
  std::optional<Project> read;
  try {
    read = OpenProjectFile(path);
  } catch (const std::bad_alloc&) {
    throw Failure("Not enough memory to open " + path);
  }
  const Project& project = *read;
  std::optional<Picture> decoded;
  Picture framed;
  std::string warning;
  const std::string picturePath = project.picture ? PicturePathIn(path, project.picture->path) : std::string();
  DecodeScale scale;
  if (project.picture) {
    // Decoded as Open Image decodes it in the project's framing.
    scale = ScaleFor(project.options.frame);
    try {
      decoded = ReadPictureFile(picturePath, &scale);
      framed = PictureState::Framed(*decoded, project.options.frame);
    } catch (const Failure& failure) {
      // Framing may fail after decoding has succeeded, so decoded can hold a picture here. It is
      // emptied so that TakeProject sees no picture at all.
      decoded.reset();
      warning =
          "The project's picture could not be opened, so the project opened without it: " + std::string(failure.what());
    } catch (const std::bad_alloc&) {
      decoded.reset();
      warning = "The project's picture could not be opened, so the project opened without it: Not enough memory to open " +
                picturePath;
    }
  }
  try {
    // An empty answer must not wipe out a warning already set by the decoding above.
    if (std::string shown = TakeProject(project, std::move(decoded), framed, scale.reducedBy, picturePath); !shown.empty())
      warning = std::move(shown);
  } catch (const std::bad_alloc&) {
    throw Failure("Not enough memory to open " + path);  // taken before anything changed
  }
  // Sent after TakeProject, which has by now set the scroll positions for the project's picture or
  // for none.
  front_.ShowScroll(picture_.Scroll());
  front_.ShowStatus("Opened project " + path);
  return warning;
}

std::string FileCommands::TakeProject(const Project& project, std::optional<Picture> decoded, Picture& framed,
                                      int reducedBy, const std::string& picturePath) {
  // Everything the work takes is made before any of it changes, so want of memory leaves the
  // work as it was.
  auto fresh = std::make_unique<Workspace>();
  std::array<std::shared_ptr<const ScreenCells>, kScreens> training;
  std::array<std::shared_ptr<const ScreenOrigin>, kScreens> origins;
  for (int n = 0; n < kScreens; ++n) {
    // An empty entry leaves the pointer null, which stands for a screen with no training record.
    if (project.training[n].empty()) continue;
    auto record = std::make_shared<ScreenCells>();
    UnpackTraining(project.training[n], *record);
    training[n] = std::move(record);
  }
  for (int n = 0; n < kScreens; ++n) {
    if (!project.sources[n]) continue;
    auto origin = std::make_shared<ScreenOrigin>();
    origin->source = *project.sources[n];
    if (!project.greys[n].empty()) {  // a screen's greys belong with its source
      auto greys = std::make_shared<ScreenGreys>();
      UnpackGreys(project.greys[n], *greys);
      origin->greys = std::move(greys);
    }
    origins[n] = std::move(origin);
  }

  // Assigns into the existing workspace, so the references held elsewhere now see the project's
  // work. From here on the old work is gone.
  ws_ = std::move(*fresh);
  Workspace& ws = ws_;
  Clear(ws);
  // Set early because the drawing at the end asks work_ for its current screen.
  work_.TakeScreen(project.options.screen);

  // DecodeCharset works from CharsetImage, so the copy has to come first, and the cursor is
  // highlighted after the codebook has been decoded.
  std::copy(project.charset.begin(), project.charset.end(), ws.CharsetImage);
  DecodeCharset(ws);
  ws.CodebookCursor = project.cursor;
  HighlightSlot(ws, ws.CodebookCursor);
  for (int n = 0; n < kScreens; ++n) {
    const auto cells = project.screens.begin() + kCellsPerScreen * n;
    std::copy(cells, cells + kCellsPerScreen, ws.ScreenBank + kScreenStride * n);
  }
  records_.holdsWork = project.work;
  records_.training = std::move(training);
  records_.origins = std::move(origins);
  records_.locked = project.locked;
  records_.sadBeforeOptimise.fill(kSadNotKnown);  // a project file does not keep them
  ws.Processed = project.processed;
  // The work is the project's from here: its history and what counts as saved go with it,
  // whatever showing it costs.
  saved_.KeepAll(ws);
  // The old steps hold runs of bytes to lay over the work they were made from; undoing one here
  // would mix the earlier work into the project's. Clear also drops a group still open.
  history_.Clear();

  try {
    picture_.TakeProject(project.options, std::move(decoded), framed, reducedBy, picturePath, project.picture);
    if (ws.Processed || records_.holdsWork[work_.Screen()]) work_.ShowScreenResult();
  } catch (const std::bad_alloc&) {
    // The work is open; the picture is left out, as one that can no longer be read is.
    ws.PictureLoaded = false;
    ws.SourcePicture = Picture{};
    // Passes nullopt and not decoded, which was moved from above and would still count as holding
    // a picture. The project's own picture entry goes along, so the next save still names it.
    picture_.TakeProject(project.options, std::nullopt, framed, reducedBy, picturePath, project.picture);
    return "The project's picture could not be shown, so the project opened without it: not enough memory";
  }
  return {};
}

// The cells and the records that describe them change in one step, so Undo brings back the old
// training, origin and SAD together with the old cells. Returns a note on cells that name empty
// slots, or an empty string when there are none.
std::string FileCommands::LoadScreen(const std::string& path) {
  const int screen = work_.Screen();
  int empty = 0;
  history_.Change("Open Screen Data", [&] {
    empty = ReadScreenFile(ws_, screen, path);
    records_.holdsWork[screen] = true;
    ws_.Processed = true;
    records_.training[screen].reset();  // the cells it was processed from are not these
    records_.origins[screen].reset();   // nor is the picture
    records_.sadBeforeOptimise[screen] = kSadNotKnown;
  });
  work_.ShowScreenResult();
  // The screen now matches the file it came from, so it counts as saved.
  saved_.KeepScreen(ws_, screen);
  front_.ShowStatus("Opened " + path + " into screen " + std::to_string(screen));
  if (empty == 0) return {};
  return std::to_string(empty) + (empty == 1 ? " cell names an empty slot of the codebook, which shows black"
                                             : " cells name empty slots of the codebook, which show black");
}

// Exports the screens that hold work, in ascending order, and returns the files written. It leaves
// saved_ alone: an export does not make the work count as saved.
std::vector<std::string> FileCommands::Export(ExportFormat format, const std::string& path) {
  std::vector<int> screens;
  for (int n = 0; n < kScreens; ++n)
    if (records_.holdsWork[n]) screens.push_back(n);
  std::vector<std::string> written;
  SavingWithMemory(path, [&] { written = ExportWork(ws_, screens, format, path, frameDelay_); });
  std::string list;
  for (const std::string& file : written) list += (list.empty() ? "" : ", ") + file;
  front_.ShowStatus("Exported " + list);
  return written;
}

void FileCommands::SetFrameDelay(int ms) {
  // Both ends are allowed: 10 is taken, 9 is refused and the delay stays as it was.
  if (ms < 10 || ms > kMaxFrameDelayMs)
    throw Failure("a frame delay runs from 10 to " + std::to_string(kMaxFrameDelayMs) + " ms, not " + std::to_string(ms));
  frameDelay_ = ms;
}
