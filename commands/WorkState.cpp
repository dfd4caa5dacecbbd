/*
 * Runs the commands that change a conversion's work and keeps the views in step with it. Changes
 * to the codebook, screens, locks and records go through history_.Change, so they can be undone;
 * choosing a slot or a screen and hovering go round it. The history puts back the work but not
 * what is drawn, which is why undo, redo and an abandoned group end in ShowRestoredWork. Screen
 * commands act on screen_, which picks the block of ScreenBank they read or write.
 */
#include "WorkState.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>

#include "CharacterSheet.h"
#include "Codebook.h"
#include "EngineHost.h"
#include "Failure.h"
#include "Quality.h"
#include "ScreenMapping.h"
#include "SeenError.h"
#include "SeenOptimiser.h"

// Default-initialised: every member of a workspace sets its own start, and make_unique
// would first zero all of it, surfaces included, at a page fault for every 4 KB.
WorkState::WorkState(const Guard& guard, EngineHost& host)
    : guard_(guard), host_(host), ws_(new Workspace), history_(*ws_, records_), saved_(*ws_) {
  // Called outside the history, so the opening state leaves no step to undo.
  Clear(*ws_);
}

WorkState::~WorkState() = default;

void WorkState::NewCodebook() {
  if (guard_.Ready(ws_->PictureLoaded, "no picture is open", "New codebook"))
    history_.Change("New codebook", [&] { BuildCodebook(*ws_, host_, true); });
}

void WorkState::AppendToCodebook() {
  if (guard_.Ready(ws_->PictureLoaded, "no picture is open", "Append to codebook"))
    history_.Change("Append to codebook", [&] { BuildCodebook(*ws_, host_, false); });
}

// Needs no picture. The screens keep their slot numbers, which now name empty slots.
void WorkState::ClearCodebook() {
  history_.Change("Clear codebook", [&] { Clear(*ws_); });
}

void WorkState::AddCell(int x, int y) {
  if (guard_.Ready(ws_->PictureLoaded, "no picture is open", "Add a cell"))
    history_.Change("Add cell", [&] { AddCellAt(*ws_, x, y); });
}

// Moves the cursor without a step of its own; a click outside the codebook view changes nothing.
void WorkState::PickSlot(int x, int y) { SelectSlotAt(*ws_, x, y); }

void WorkState::SelectSlot(int slot) {
  CheckSlot(slot);
  PutCursorOnSlot(*ws_, slot);
}

void WorkState::Process(const ScreenSource& source) {
  try {
    auto origin = std::make_shared<ScreenOrigin>();
    origin->source = source;
    auto greys = std::make_shared<ScreenGreys>();
    // Captured before the step begins: the seen matching reads these greys and the screen's origin
    // keeps them.
    CaptureGreys(*ws_, *greys);
    origin->greys = std::move(greys);
    history_.Change("Process", [&] {
      ProcessScreen(*ws_, host_);
      if (source.match == Matching::Seen) {
        // The nearest slots by SAD are where the seen matching starts from.
        MatchScreenSeen(ws_->Codebook, *origin->greys, ws_->ScreenBank + kScreenStride * screen_);
        RenderScreen(*ws_, host_);
      }
      // Inside the change, so undoing the step also brings back the training record and origin the
      // screen had before.
      RecordTraining();
      records_.holdsWork[screen_] = true;
      // Moved last, since the seen matching above still reads origin->greys.
      records_.origins[screen_] = std::move(origin);
    });
  } catch (const std::bad_alloc&) {
    // The change has put the work back; the result view may show the screen half processed.
    try {
      ShowRestoredWork();
    } catch (const std::bad_alloc&) {}  // the views stay as they are
    throw Failure("Not enough memory to process screen " + std::to_string(screen_) +
                  "; the codebook and the screens are as they were");
  }
}

void WorkState::ChooseScreen(int screen) {
  screen_ = ClampScreenNumber(screen);
  RenderScreen(*ws_, host_);
}

void WorkState::PlaceSlot(int x, int y) {
  if (!guard_.Ready(HasResult(), "no screen has been processed yet", "Place a slot")) return;
  Workspace& ws = *ws_;
  if (!guard_.Ready(ws.CodebookCursor >= 0 && ws.CodebookCursor <= kLastSlot, "the codebook is full: no slot is chosen",
                    "Place a slot"))
    return;
  if (x < 0 || y < 0 || x > kLastViewX || y > kLastViewY) return;
  // A click at 100, 50 gives column 12 and row 6, so byte 40 * 6 + 12 = 252 of the screen is set.
  const int column = x / kCellViewWidth, row = y / kCellHeight;
  history_.Change("Place slot", [&] {
    ws.ScreenBank[kScreenStride * screen_ + kColumns * row + column] = static_cast<std::uint8_t>(ws.CodebookCursor);
    // From the snapshot, so a hover box is not kept in it.
    ws.ResultView.CopyFrom(ws.ResultSnapshot);
    DrawSlotAtCell(ws, column, row, ws.CodebookCursor);
    // The snapshot takes in the new slot, or the next placement would copy the old picture back
    // over it.
    SnapshotResult(ws);
  });
}

void WorkState::Hover(int x, int y) {
  if (guard_.Ready(HasResult(), "no screen has been processed yet")) HoverCell(*ws_, x, y);
}

ScreenStatistics WorkState::Statistics() const {
  guard_.Ready(HasResult(), "no screen has been processed yet");
  const Workspace& ws = *ws_;
  // The preview's cells gathered here rather than in the workspace's cell buffers, so asking
  // changes nothing.
  ScreenCells cells;
  GatherLevelMap(ws, cells.cells[0]);
  const ScreenQuality quality = MeasureScreen(ws.Codebook, cells, ws.ScreenBank + kScreenStride * screen_, 0);
  ScreenStatistics stats;
  stats.screen = screen_;
  stats.slotsUsed = quality.slotsUsed;
  // Counts the whole codebook, not this screen's slots: over an empty codebook, a screen naming
  // only slot 0 has slotsUsed 1 and slotsNotEmpty 0.
  stats.slotsNotEmpty = FilledSlots(ws.Codebook);
  stats.sad = quality.sad;
  stats.exactCells = quality.exactCells;
  return stats;
}

void WorkState::Undo() {
  if (!history_.Undo()) throw Failure("nothing to undo");
  ShowRestoredWork();
}

void WorkState::Redo() {
  if (!history_.Redo()) throw Failure("nothing to redo");
  ShowRestoredWork();
}

void WorkState::PutBackGroup() {
  history_.AbandonGroup();
  ShowRestoredWork();
}

void WorkState::ShowRestoredWork() {
  if (!ws_->Processed && !records_.holdsWork[screen_]) {
    // As before anything was drawn in it: unwritten, white when read.
    ws_->ResultView = Surface(kViewWidth, kViewHeight);
    ws_->ResultSnapshot = Surface(kViewWidth, kViewHeight);
  }
  ShowWork();
}

std::string WorkState::SourceName(int screen) const {
  const ScreenOrigin* origin = Origin(screen);
  if (!origin) return {};
  std::string name = std::filesystem::path(origin->source.path).filename().string();
  // Frame 3 of clips/a.gif reads "a.gif #3"; frame 0 gives the bare file name.
  if (origin->source.gifFrame > 0) name += " #" + std::to_string(origin->source.gifFrame);
  return name;
}

// Makes a new record instead of refilling the old one, which steps in the history may share.
void WorkState::RecordTraining() {
  auto record = std::make_shared<ScreenCells>();
  GatherLevelMap(*ws_, record->cells[0]);
  records_.training[screen_] = std::move(record);
  records_.sadBeforeOptimise[screen_] = kSadNotKnown;  // the cells an earlier Optimise saw are gone
}

int WorkState::TrainingRecords() const {
  return static_cast<int>(
      std::count_if(records_.training.begin(), records_.training.end(), [](const auto& r) { return r != nullptr; }));
}

// Both ends are included, so 3 to 5 sets three slots. The checks run before the change, and
// locking slots already locked leaves no step.
void WorkState::LockSlots(int first, int last, bool locked) {
  CheckSlot(first);
  CheckSlot(last);
  if (first > last) throw Failure("slots " + std::to_string(first) + "-" + std::to_string(last) + " run backwards");
  history_.Change(locked ? "Lock slots" : "Unlock slots", [&] {
    for (int s = first; s <= last; ++s) records_.locked[s] = locked;
  });
}

void WorkState::ShowScreenResult() {
  ws_->ResultView.DrawPicture(DrawScreenPicture(*ws_, screen_), 0, 0);
  // A later placement starts from the snapshot, so it must match the view just drawn.
  SnapshotResult(*ws_);
}
