/*
 * Fills the codebook from the picture's cells and draws it. A cell goes from the LevelMap through
 * CellBuffer into the slot at CodebookCursor if no slot is too close to it by SAD, and the cursor
 * then moves on; at 256 the codebook is full. Comparisons run on a gathered copy of the slots.
 * Commands that change the codebook or cursor repaint the view and draw the cursor's box last.
 */
#include "Codebook.h"

#include <charconv>
#include <cstring>

#include "Kernels.h"
#include "SlotSearch.h"

namespace {

// True when no slot lies below limit from the cell (CellBuffer or a copy of it); leaves
// SlotBuffer holding the last slot compared, as loading the slots one by one would.
bool NoSlotBelow(Workspace& ws, const KernelSet& kernels, const std::uint8_t* cell, const GatheredSlots& slots,
                 std::uint32_t limit) {
  // Gives the first slot whose SAD is strictly below limit, or kSlots when none is. A limit of 0
  // therefore finds none, and a SAD equal to the limit does not count.
  const int s = kernels.findFirstCellBelow(cell, &slots.cells[0][0], kSlots, limit);
  std::memcpy(ws.SlotBuffer, slots.cells[s < kSlots ? s : kSlots - 1], kCellBytes);
  return s == kSlots;
}

}  // namespace

unsigned SumOfAbsoluteDifferences(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint32_t sad = 0;
  ActiveKernels().measureCells(a, b, 1, &sad);
  return sad;
}

std::optional<std::int32_t> ReadDiffThreshold(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars takes no plus sign, so one is dropped; "+-5" keeps its plus and is refused.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number in range: "12a" and an empty field both give nullopt.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Text that cannot be read counts as 0, and with a threshold of 0 BuildCodebook takes every cell
// until the slots run out.
std::int32_t ParseDiffThreshold(std::string_view text) { return ReadDiffThreshold(text).value_or(0); }

void ExtractCell(Workspace& ws, int column, int row) {
  const Cell cell = LevelMapCell(ws, column, row);
  std::memcpy(ws.CellBuffer, cell.data(), kCellBytes);
}

void StoreCell(Workspace& ws, int slot) {
  Cell cell;
  std::memcpy(cell.data(), ws.CellBuffer, kCellBytes);
  SetSlotCell(ws.Codebook, slot, cell);
}

void LoadSlot(Workspace& ws, int slot) { std::memcpy(ws.SlotBuffer, SlotCell(ws.Codebook, slot).data(), kCellBytes); }

bool CellIsNovel(Workspace& ws, std::int32_t threshold) {
  GatheredSlots slots;
  GatherSlots(ws, slots);
  // A negative threshold wraps to a huge one: -1 becomes 4294967295, every slot lies below it and
  // no cell is novel.
  return NoSlotBelow(ws, ActiveKernels(), ws.CellBuffer, slots, static_cast<std::uint32_t>(threshold));
}

bool CellIsUnique(Workspace& ws) {
  GatheredSlots slots;
  GatherSlots(ws, slots);
  return NoSlotBelow(ws, ActiveKernels(), ws.CellBuffer, slots, 1);  // SAD below 1: an exact copy
}

void ClearCodebook(Workspace& ws) {
  std::memset(ws.Codebook, 0, sizeof ws.Codebook);
  std::uint32_t* view = ws.CodebookView.MutableBits();
  for (int i = 0; i < kCodebookViewWidth * kCodebookViewHeight; ++i) view[i] = 0xFF000000u;
}

// Covers the whole view, wiping any earlier box, so HighlightSlot has to come after it.
void DrawCodebook(Workspace& ws) {
  const KernelSet& kernels = ActiveKernels();
  std::uint32_t* view = ws.CodebookView.MutableBits();
  for (int y = 0; y < kCodebookViewHeight; ++y)
    kernels.paintLevelPairs(&ws.Codebook[y * kCodebookStride], kCodebookStride, kLevelPixelPairs,
                            view + y * kCodebookViewWidth);
}

void HighlightSlot(Workspace& ws, int slot) {
  if (slot < 0 || slot > kSlots) return;
  ws.CodebookView.PaintBox(kCellViewWidth * (slot % kSlotsPerCodebookRow), kCellHeight * (slot / kSlotsPerCodebookRow),
                           kHighlight);
}

void BuildCodebook(Workspace& ws, EngineHost& host, bool fresh) {
  if (!ws.PictureLoaded) return;
  if (fresh) {
    ClearCodebook(ws);
    ws.CodebookCursor = 0;
    ExtractCell(ws, 0, 0);
    StoreCell(ws, 0);
    ws.CodebookCursor = 1;
  } else if (ws.CodebookCursor > kSlots - 1 || ws.CodebookCursor < 0) {
    return;
  }
  // Nothing can change the field while the scan runs, so one read serves every comparison.
  const auto threshold = static_cast<std::uint32_t>(ParseDiffThreshold(host.DiffThresholdText()));
  GatheredSlots slots;
  // All 256 slots are compared, empty ones included: with a threshold of 1 or more, a cell of all
  // zeros matches any empty slot and is not added.
  GatherSlots(ws, slots);
  GatheredCells cells;
  GatherCells(ws, cells);
  const KernelSet& kernels = ActiveKernels();
  bool full = false;
  for (int row = 0; row < kRows && !full; ++row) {
    host.SetProgress(kCellHeight * row);
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t* cell = cells.cells[kColumns * row + column];
      std::memcpy(ws.CellBuffer, cell, kCellBytes);  // as ExtractCell leaves it
      if (NoSlotBelow(ws, kernels, cell, slots, threshold)) {
        StoreCell(ws, ws.CodebookCursor);
        // The gathered copy must follow the codebook, or a repeat of this cell later in the scan
        // would be stored again.
        std::memcpy(slots.cells[ws.CodebookCursor], cell, kCellBytes);
        ++ws.CodebookCursor;
        if (ws.CodebookCursor >= kSlots) {
          full = true;
          break;
        }
      }
    }
  }
  host.SetProgress(0);
  DrawCodebook(ws);
  HighlightSlot(ws, ws.CodebookCursor);
}

void AddCellAt(Workspace& ws, int x, int y) {
  if (!ws.PictureLoaded || ws.CodebookCursor > kSlots - 1 || ws.CodebookCursor < 0) return;
  if (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) return;
  ExtractCell(ws, x / kCellViewWidth, y / kCellHeight);
  // Only an exact copy is refused here; the threshold plays no part.
  if (!CellIsUnique(ws)) return;
  StoreCell(ws, ws.CodebookCursor);
  ++ws.CodebookCursor;
  DrawCodebook(ws);
  HighlightSlot(ws, ws.CodebookCursor);
}

void SelectSlotAt(Workspace& ws, int x, int y) {
  if (x < 0 || y < 0 || x >= kCodebookViewWidth || y >= kCodebookViewHeight) return;
  // A click at 20, 10 picks slot 32 * 1 + 2 = 34.
  PutCursorOnSlot(ws, kSlotsPerCodebookRow * (y / kCellHeight) + x / kCellViewWidth);
}

// Takes slot unchecked; SelectSlotAt and WorkState::SelectSlot keep it within 0..255 before
// calling.
void PutCursorOnSlot(Workspace& ws, int slot) {
  ws.CodebookCursor = slot;
  DrawCodebook(ws);
  HighlightSlot(ws, slot);
}

void Clear(Workspace& ws) {
  ClearCodebook(ws);
  ws.CodebookCursor = 0;
  DrawCodebook(ws);
  HighlightSlot(ws, 0);
}
