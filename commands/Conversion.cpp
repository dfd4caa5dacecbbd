#include "Conversion.h"

#include <cstring>
#include <filesystem>
#include <utility>

#include "Charset.h"
#include "Codebook.h"
#include "CodebookFiles.h"
#include "Decoders.h"
#include "Failure.h"
#include "PictureLoading.h"
#include "Quantizer.h"
#include "ScreenMapping.h"
#include "SeenError.h"
#include "SeenOptimiser.h"

namespace {

std::string Range(int minimum) { return std::to_string(minimum) + "..0"; }

bool InRange(int position, int minimum) { return position >= minimum && position <= 0; }

}  // namespace

// Default-initialised: every member of a workspace sets its own start, and make_unique
// would first zero all of it, surfaces included, at a page fault for every 4 KB.
Conversion::Conversion(FrontEnd& front, Guards guards)
    : front_(front), guards_(guards), ws_(new Workspace), history_(*ws_, records_), saved_(*ws_) {
  Clear(*ws_);
}

Conversion::~Conversion() = default;

bool Conversion::Ready(bool ready, const char* refusal, const char* command) const {
  if (!ready && guards_ == Guards::Refuse) throw Failure(refusal);
  if (!ready && command) front_.ShowStatus(std::string(command) + ": " + refusal);
  return ready;
}

void Conversion::Requantize() {
  DitherPreview(*ws_, options_.dither, options_.ditherStrength, options_.additive);
  if (options_.grid) ApplyGridOverlay(*ws_);
}

void Conversion::CaptureToned() {
  CaptureLuma(*ws_, *this);
  if (toneChanges_) ApplyTone(*ws_, toneTable_);
}

void Conversion::ShowSource() {
  ws_->SourceView.DrawPicture(ws_->SourcePicture, scroll_.h, scroll_.v);
  CaptureToned();
  Requantize();
}

void Conversion::OpenImage(const std::string& path) {
  // Decoded and framed aside and taken only once whole, so a failure changes nothing.
  // Fit and Fill need no more than twice the pixels of what covers the view.
  const bool framing = options_.frame != FrameMode::Actual;
  DecodeScale scale{framing ? kViewWidth : 0, framing ? kViewHeight : 0};
  Picture decoded = ReadPictureFile(path, &scale);
  ShowOpened(decoded, scale.reducedBy, path, 0);
}

void Conversion::ShowOpened(Picture& decoded, int reducedBy, const std::string& path, int gifFrame) {
  Picture framed = Framed(decoded);
  front_.ShowProgress(0);
  Workspace& ws = *ws_;
  TakePicture(decoded, framed);
  path_ = path;
  gifFrame_ = gifFrame;
  decodedScale_ = reducedBy;

  // Not cleared first: where the picture does not reach, the view keeps what it showed.
  ws.SourceView.DrawPicture(ws.SourcePicture, scroll_.h, scroll_.v);
  CaptureToned();
  front_.ShowScroll(scroll_);

  front_.ShowProgress(0);
  ws.PictureLoaded = true;
  pictureMissing_.reset();
  front_.ShowStatus("Loaded " + path + (gifFrame > 0 ? " (frame " + std::to_string(gifFrame) + ")" : ""));
  Requantize();
}

void Conversion::ScrollTo(int h, int v) {
  if (!InRange(h, scroll_.hMinimum) || !InRange(v, scroll_.vMinimum))
    throw Failure("outside the scroll range: horizontal " + Range(scroll_.hMinimum) + ", vertical " +
                  Range(scroll_.vMinimum));
  // Two scroll bars, two redraws: horizontal first, so a picture smaller than the view
  // leaves on screen what the first one drew.
  if (h != scroll_.h) {
    scroll_.h = h;
    ShowSource();
  }
  if (v != scroll_.v) {
    scroll_.v = v;
    ShowSource();
  }
  front_.ShowScroll(scroll_);
}

void Conversion::ChooseAdditive(bool on) {
  if (on == options_.additive) return;
  options_.additive = on;
  // Without an ordered matrix there is nothing to add.
  if (options_.dither == DitherKind::Ordered4 || options_.dither == DitherKind::Ordered8) Requantize();
}

void Conversion::ChooseGrid(bool on) {
  if (on == options_.grid) return;
  options_.grid = on;
  ApplyGridOverlay(*ws_);  // its own inverse
}

void Conversion::SetThresholdText(const std::string& text) { options_.threshold = text; }

void Conversion::NewCodebook() {
  if (Ready(HasPicture(), "no picture is open", "New codebook"))
    history_.Change("New codebook", [&] { BuildCodebook(*ws_, *this, true); });
}

void Conversion::AppendToCodebook() {
  if (Ready(HasPicture(), "no picture is open", "Append to codebook"))
    history_.Change("Append to codebook", [&] { BuildCodebook(*ws_, *this, false); });
}

void Conversion::ClearCodebook() {
  history_.Change("Clear codebook", [&] { Clear(*ws_); });
}

void Conversion::AddCell(int x, int y) {
  if (Ready(HasPicture(), "no picture is open", "Add a cell"))
    history_.Change("Add cell", [&] { AddCellAt(*ws_, x, y); });
}

void Conversion::PickSlot(int x, int y) { SelectSlotAt(*ws_, x, y); }

void Conversion::SelectSlot(int slot) {
  CheckSlot(slot);
  PutCursorOnSlot(*ws_, slot);
}

void Conversion::Process() {
  if (!Ready(HasPicture(), "no picture is open", "Process")) return;
  auto origin = std::make_shared<ScreenOrigin>();
  origin->source = CurrentSource();
  auto greys = std::make_shared<ScreenGreys>();
  CaptureGreys(*ws_, *greys);
  origin->greys = std::move(greys);
  history_.Change("Process", [&] {
    ProcessScreen(*ws_, *this);
    if (options_.match == Matching::Seen) {
      // The nearest slots by SAD are where the seen matching starts from.
      MatchScreenSeen(ws_->Codebook, *origin->greys, ws_->ScreenBank + kScreenStride * screen_);
      RenderScreen(*ws_, *this);
    }
    RecordTraining();
    records_.holdsWork[screen_] = true;
    records_.origins[screen_] = std::move(origin);
  });
}

void Conversion::ChooseScreen(int screen) {
  screen_ = ClampScreenNumber(screen);
  RenderScreen(*ws_, *this);
}

void Conversion::PlaceSlot(int x, int y) {
  if (!Ready(HasResult(), "no screen has been processed yet", "Place a slot")) return;
  Workspace& ws = *ws_;
  if (!Ready(ws.CodebookCursor >= 0 && ws.CodebookCursor <= kLastSlot, "the codebook is full: no slot is chosen",
             "Place a slot"))
    return;
  if (x < 0 || y < 0 || x > kLastViewX || y > kLastViewY) return;
  const int column = x / kCellViewWidth, row = y / kCellHeight;
  history_.Change("Place slot", [&] {
    ws.ScreenBank[kScreenStride * screen_ + kColumns * row + column] = static_cast<std::uint8_t>(ws.CodebookCursor);
    // From the snapshot, so a hover box is not kept in it.
    ws.ResultView.CopyFrom(ws.ResultSnapshot);
    DrawSlotAtCell(ws, column, row, ws.CodebookCursor);
    SnapshotResult(ws);
  });
}

void Conversion::Hover(int x, int y) {
  if (Ready(HasResult(), "no screen has been processed yet")) HoverCell(*ws_, x, y);
}

void Conversion::OpenCodebook(const std::string& path) {
  history_.Change("Open Codebook", [&] { ReadCodebookFile(*ws_, path); });
  saved_.KeepCodebook(*ws_);
  std::error_code unknown;
  const std::uintmax_t size = std::filesystem::file_size(path, unknown);
  if (!unknown && size > static_cast<std::uintmax_t>(kCharsetBytes))
    front_.ShowStatus(std::filesystem::path(path).filename().string() + ": " + std::to_string(size) +
                      " bytes, its first " + std::to_string(kCharsetBytes) + " read as the codebook");
}

void Conversion::SaveCodebook(const std::string& path) {
  WriteCodebookFile(*ws_, path);
  saved_.KeepCodebook(*ws_);
}

std::string Conversion::SaveCodebookChosen(const std::function<std::optional<std::string>()>& choose) {
  EncodeCharset(*ws_);
  const std::optional<std::string> chosen = choose();
  if (!chosen) return {};
  const std::string path = CodebookFileName(*chosen);
  SaveCodebook(path);
  return path;
}

bool Conversion::ReadyToSaveScreen() const {
  return Ready(HasResult(), "no screen has been processed yet", "Save the screen");
}

void Conversion::SaveScreen(const std::string& path) {
  if (!ReadyToSaveScreen()) return;
  WriteScreenFile(*ws_, screen_, path);
  saved_.KeepScreen(*ws_, screen_);
}

std::string Conversion::SaveScreenNamed(const std::string& chosen) {
  if (!ReadyToSaveScreen()) return {};
  const std::string path = ScreenFileName(chosen, screen_);
  SaveScreen(path);
  return path;
}

ScreenStatistics Conversion::Statistics() const {
  Ready(HasResult(), "no screen has been processed yet");
  const Workspace& ws = *ws_;
  // The preview's cells gathered here rather than in the workspace's cell buffers, so asking
  // changes nothing.
  ScreenCells cells;
  GatherLevelMap(ws, cells.cells[0]);
  const ScreenQuality quality = MeasureScreen(ws.Codebook, cells, ws.ScreenBank + kScreenStride * screen_, 0);
  ScreenStatistics stats;
  stats.screen = screen_;
  stats.slotsUsed = quality.slotsUsed;
  stats.slotsNotEmpty = FilledSlots(ws.Codebook);
  stats.sad = quality.sad;
  stats.exactCells = quality.exactCells;
  return stats;
}

void Conversion::Undo() {
  if (!history_.Undo()) throw Failure("nothing to undo");
  ShowRestoredWork();
}

void Conversion::Redo() {
  if (!history_.Redo()) throw Failure("nothing to redo");
  ShowRestoredWork();
}

void Conversion::ShowRestoredWork() {
  if (!ws_->Processed && !records_.holdsWork[screen_]) {
    // As before anything was drawn in it: unwritten, white when read.
    ws_->ResultView = Surface(kViewWidth, kViewHeight);
    ws_->ResultSnapshot = Surface(kViewWidth, kViewHeight);
  }
  ShowWork();
}
