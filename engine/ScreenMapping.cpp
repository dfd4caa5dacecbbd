/*
 * Matches the workspace's cells to codebook slots, stores the slot numbers in ScreenBank and
 * paints the slots' levels into ResultView. Because the bank holds numbers and not pixels,
 * RenderScreen can show a screen under a changed codebook without matching again. Processing and
 * rendering both end with a snapshot of ResultView, which HoverCell copies back before it draws,
 * so the previous box disappears.
 */
#include "ScreenMapping.h"

#include <cstring>

#include "Cell.h"
#include "Codebook.h"
#include "Kernels.h"
#include "SlotSearch.h"

int FindNearestSlot(Workspace& ws) {
  GatheredSlots slots;
  GatherSlots(ws, slots);
  LoadSlot(ws, kSlots - 1);  // the search compares every slot, the last one last
  return ActiveKernels().findNearestCell(ws.CellBuffer, &slots.cells[0][0], kSlots).index;
}

void DrawSlotAtCell(Workspace& ws, int column, int row, int slot) {
  std::uint32_t* view = ws.ResultView.MutableBits();
  const Cell cell = SlotCell(ws.Codebook, slot);
  for (int i = 0; i < kCellHeight; ++i) {
    const Level* levels = &cell[kCellWidth * i];
    std::uint32_t* line = view + (kCellHeight * row + i) * kViewWidth + kCellViewWidth * column;
    // The mask keeps the table index within the four levels; the 8 bytes copied are two 32-bit
    // view pixels.
    for (int k = 0; k < kCellWidth; ++k) std::memcpy(line + 2 * k, &kLevelPixelPairs[levels[k] & 3], 8);
  }
}

namespace {

// Paints cell row `row` of screen n into ResultView, a pixel row at a time.
void PaintScreenRow(Workspace& ws, const KernelSet& kernels, int n, int row) {
  const std::uint8_t* slots = &ws.ScreenBank[kScreenStride * n + kColumns * row];
  std::uint32_t* view = ws.ResultView.MutableBits();
  for (int i = 0; i < kCellHeight; ++i) {
    // One pixel row takes a strip of kCellWidth levels from each of the 40 slots, so the whole
    // line can be painted in a single kernel call.
    std::uint8_t levels[kFatWidth];
    for (int column = 0; column < kColumns; ++column)
      std::memcpy(&levels[kCellWidth * column], &ws.Codebook[SlotRowOffset(slots[column], i)], kCellWidth);
    kernels.paintLevelPairs(levels, kFatWidth, kLevelPixelPairs, view + (kCellHeight * row + i) * kViewWidth);
  }
}

}  // namespace

void ProcessScreen(Workspace& ws, EngineHost& host) {
  if (!ws.PictureLoaded) return;
  const int n = ClampScreenNumber(host.ScreenNumber());
  // The codebook cannot change during the scan, so every cell is matched in one call.
  GatheredSlots slots;
  GatherSlots(ws, slots);
  GatheredCells cells;
  GatherCells(ws, cells);
  CellMatch matches[kCellsPerScreen];
  const KernelSet& kernels = ActiveKernels();
  kernels.findNearestCells(&cells.cells[0][0], kCellsPerScreen, &slots.cells[0][0], kSlots, matches);
  for (int row = 0; row < kRows; ++row) {
    host.SetProgress(kCellHeight * row);
    // The row's numbers must be in ScreenBank before PaintScreenRow runs, because it reads them
    // from there and not from matches.
    for (int column = 0; column < kColumns; ++column)
      ws.ScreenBank[kScreenStride * n + kColumns * row + column] =
          static_cast<std::uint8_t>(matches[kColumns * row + column].index);
    PaintScreenRow(ws, kernels, n, row);
  }
  // The cell-by-cell scan ends with the last cell extracted and the last slot loaded.
  std::memcpy(ws.CellBuffer, cells.cells[kCellsPerScreen - 1], kCellBytes);
  LoadSlot(ws, kSlots - 1);
  // Taken after the last row is painted, so that hovering restores the complete screen.
  SnapshotResult(ws);
  host.SetProgress(0);
  ws.Processed = true;
}

// Leaves ScreenBank and Processed as they are, so rendering alone does not enable HoverCell.
void RenderScreen(Workspace& ws, EngineHost& host) {
  if (!ws.PictureLoaded) return;
  const int n = ClampScreenNumber(host.ScreenNumber());
  const KernelSet& kernels = ActiveKernels();
  for (int row = 0; row < kRows; ++row) {
    host.SetProgress(kCellHeight * row);
    PaintScreenRow(ws, kernels, n, row);
  }
  SnapshotResult(ws);
  host.SetProgress(0);
}

void SnapshotResult(Workspace& ws) { ws.ResultSnapshot.CopyFrom(ws.ResultView); }

void HoverCell(Workspace& ws, int x, int y) {
  if (!ws.Processed) return;
  // A point outside the view returns before the restore, so a box already drawn stays.
  if (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) return;
  ws.ResultView.CopyFrom(ws.ResultSnapshot);
  // The divisions snap the point to its cell's corner: x = 13 gives 8 * (13 / 8) = 8.
  ws.ResultView.PaintBox(kCellViewWidth * (x / kCellViewWidth), kCellHeight * (y / kCellHeight), kHighlight);
}
