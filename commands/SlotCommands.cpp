// The slot operations, the character edits and painting the screen: each a change of the
// work through ChangeWork, then the views drawn again.
#include "WorkState.h"

#include <algorithm>

#include "Codebook.h"
#include "Failure.h"
#include "ScreenMapping.h"
#include "SlotOperations.h"

namespace {

// The last coordinates are themselves inside the view, hence <= and not <.
bool InView(int x, int y) { return x >= 0 && y >= 0 && x <= kLastViewX && y <= kLastViewY; }

// Integer division gives every pixel of a cell the same index: row 2, column 3 is 2 * kColumns +
// 3. Check InView first, since -1 would round to 0 and pass for the first column or row.
int CellIndex(int x, int y) { return kColumns * (y / kCellHeight) + x / kCellViewWidth; }

}  // namespace

void WorkState::CheckSlot(int slot) {
  if (slot < 0 || slot > kLastSlot) throw Failure("slot " + std::to_string(slot) + " is out of range 0..255");
}

// When change throws, the history puts the work back and the failure passes on before ShowWork, so
// the views are not redrawn.
void WorkState::ChangeWork(const char* step, const std::function<void()>& change) {
  history_.Change(step, change);
  ShowWork();
}

void WorkState::ShowWork() {
  DrawCodebook(*ws_);
  // Drawn after the codebook, so that the highlight lies on top of it.
  HighlightSlot(*ws_, ws_->CodebookCursor);
  if (ws_->Processed || records_.holdsWork[screen_]) ShowScreenResult();
}

void WorkState::SwapSlots(int a, int b) {
  CheckSlot(a);
  CheckSlot(b);
  // The leading :: names the free function; without it the call would find this member instead.
  ChangeWork("Swap slots", [&] { ::SwapSlots(*ws_, records_.locked, a, b); });
}

void WorkState::MoveSlot(int from, int to) {
  CheckSlot(from);
  CheckSlot(to);
  ChangeWork("Move slot", [&] { ::MoveSlot(*ws_, records_.locked, from, to); });
}

void WorkState::MergeSlots(int into, int from) {
  CheckSlot(into);
  CheckSlot(from);
  // Refused before ChangeWork, so no step is begun.
  if (into == from) throw Failure("slot " + std::to_string(from) + " cannot be merged into itself");
  ChangeWork("Merge slots", [&] { ::MergeSlots(*ws_, records_.locked, into, from); });
}

int WorkState::CompactSlots() {
  int kept = 0;
  ChangeWork("Compact", [&] {
    kept = ::CompactSlots(*ws_, records_.locked, records_.holdsWork);
    // With 70 slots kept the cursor goes to slot 70; with all 256 kept there is no slot 256, so it
    // stays. Set inside the change, so Undo brings the old cursor back.
    if (kept < kSlots) ws_->CodebookCursor = kept;
  });
  return kept;
}

void WorkState::SortSlotsByUse() {
  ChangeWork("Sort slots", [&] { ::SortSlotsByUse(*ws_, records_.locked, records_.holdsWork); });
}

void WorkState::SetCharacter(int slot, const Cell& cell) {
  CheckSlot(slot);
  ChangeWork("Edit character", [&] { SetSlotCell(ws_->Codebook, slot, cell); });
}

Cell WorkState::Character(int slot) const {
  CheckSlot(slot);
  return SlotCell(ws_->Codebook, slot);
}

// A stroke begun again (a release the window never saw) goes on as one.
void WorkState::BeginStroke() { history_.BeginGroup(); }

// The changes since BeginStroke become one step, named after the first of them if the group was
// begun without a name. A stroke that altered nothing leaves no step.
void WorkState::EndStroke() { history_.EndGroup(); }

void WorkState::PickCellSlot(int x, int y) {
  if (!guard_.Ready(HasResult(), "no screen has been processed yet") || !InView(x, y)) return;
  PutCursorOnSlot(*ws_, ws_->ScreenBank[kScreenStride * screen_ + CellIndex(x, y)]);
}

// Returns an empty string outside the view or without a result, and does not go through the guard.
// The uses are counted on the current screen alone, as in "cell 3,2: slot 17, used 1 time".
std::string WorkState::CellReport(int x, int y) const {
  if (!HasResult() || !InView(x, y)) return {};
  const std::uint8_t* cells = ws_->ScreenBank + kScreenStride * screen_;
  const int slot = cells[CellIndex(x, y)];
  const auto uses = std::count(cells, cells + kCellsPerScreen, slot);
  return "cell " + std::to_string(x / kCellViewWidth) + "," + std::to_string(y / kCellHeight) + ": slot " +
         std::to_string(slot) + ", used " + std::to_string(uses) + (uses == 1 ? " time" : " times");
}

int WorkState::FindSlotCells() {
  if (!guard_.Ready(HasResult(), "no screen has been processed yet")) return 0;
  Workspace& ws = *ws_;
  const int slot = ws.CodebookCursor;
  // Starting from the snapshot removes the boxes an earlier search painted.
  ws.ResultView.CopyFrom(ws.ResultSnapshot);
  int found = 0;
  const std::uint8_t* cells = ws.ScreenBank + kScreenStride * screen_;
  for (int i = 0; i < kCellsPerScreen; ++i)
    if (cells[i] == slot) {
      // The reverse of CellIndex: the remainder gives the column and the quotient the row, scaled
      // to the cell's top left pixel.
      ws.ResultView.PaintBox(kCellViewWidth * (i % kColumns), kCellHeight * (i / kColumns), kHighlight);
      ++found;
    }
  return found;
}
