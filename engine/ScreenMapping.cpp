#include "ScreenMapping.h"

#include <cstring>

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
  for (int i = 0; i < kCellHeight; ++i) {
    std::uint8_t levels[kCellWidth];
    std::memcpy(levels, &ws.Codebook[SlotRowOffset(slot, i)], kCellWidth);
    std::uint32_t* line = view + (kCellHeight * row + i) * kViewWidth + kCellViewWidth * column;
    for (int k = 0; k < kCellWidth; ++k) std::memcpy(line + 2 * k, &kLevelPixelPairs[levels[k] & 3], 8);
  }
}

void ProcessScreen(Workspace& ws, EngineHost& host) {
  if (!ws.PictureLoaded) return;
  const int n = ClampScreenNumber(host.ScreenNumber());
  // The codebook cannot change during the scan, so gather it once.
  GatheredSlots slots;
  GatherSlots(ws, slots);
  GatheredCells cells;
  GatherCells(ws, cells);
  const KernelSet& kernels = ActiveKernels();
  for (int row = 0; row < kRows; ++row) {
    host.SetProgress(kCellHeight * row);
    for (int column = 0; column < kColumns; ++column) {
      const int s = kernels.findNearestCell(cells.cells[kColumns * row + column], &slots.cells[0][0], kSlots).index;
      DrawSlotAtCell(ws, column, row, s);
      ws.ScreenBank[kScreenStride * n + kColumns * row + column] = static_cast<std::uint8_t>(s);
    }
  }
  // The cell-by-cell scan ends with the last cell extracted and the last slot loaded.
  std::memcpy(ws.CellBuffer, cells.cells[kCellsPerScreen - 1], kCellBytes);
  LoadSlot(ws, kSlots - 1);
  SnapshotResult(ws);
  host.SetProgress(0);
  ws.Processed = true;
}

void RenderScreen(Workspace& ws, EngineHost& host) {
  if (!ws.PictureLoaded) return;
  const int n = ClampScreenNumber(host.ScreenNumber());
  for (int row = 0; row < kRows; ++row) {
    host.SetProgress(kCellHeight * row);
    for (int column = 0; column < kColumns; ++column)
      DrawSlotAtCell(ws, column, row, ws.ScreenBank[kScreenStride * n + kColumns * row + column]);
  }
  SnapshotResult(ws);
  host.SetProgress(0);
}

void SnapshotResult(Workspace& ws) { ws.ResultSnapshot.CopyFrom(ws.ResultView); }

void HoverCell(Workspace& ws, int x, int y) {
  if (!ws.Processed) return;
  if (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) return;
  ws.ResultView.CopyFrom(ws.ResultSnapshot);
  ws.ResultView.PaintBox(kCellViewWidth * (x / kCellViewWidth), kCellHeight * (y / kCellHeight), kHighlight);
}
