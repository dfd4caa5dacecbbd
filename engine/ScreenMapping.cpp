#include "ScreenMapping.h"

#include <cstring>

#include "Codebook.h"
#include "SlotSearch.h"

namespace {

int ClampedScreenNumber(EngineHost& host) {
  const int n = host.ScreenNumber();
  return n < 0 ? 0 : (n >= kScreens ? kScreens - 1 : n);
}

}  // namespace

int FindNearestSlot(Workspace& ws) {
  GatheredSlots slots;
  GatherSlots(ws, slots);
  LoadSlot(ws, kSlots - 1);  // the search compares every slot, the last one last
  return NearestSlot(ws.CellBuffer, slots);
}

void DrawSlotAtCell(Workspace& ws, int column, int row, int slot) {
  std::uint32_t* view = ws.ResultView.MutableBits();
  // Both view pixels of a fat pixel in one 64-bit store.
  std::uint64_t pair[4];
  for (int k = 0; k < 4; ++k) pair[k] = (0xFF000000u | kLevelPalette[k]) * 0x100000001ull;
  for (int i = 0; i < 8; ++i) {
    std::uint8_t levels[4];
    std::memcpy(levels, &ws.Codebook[SlotRowOffset(slot, i)], 4);
    std::uint32_t* line = view + (8 * row + i) * kViewWidth + 8 * column;
    for (int k = 0; k < 4; ++k) std::memcpy(line + 2 * k, &pair[levels[k] & 3], 8);
  }
}

void ProcessScreen(Workspace& ws, EngineHost& host) {
  if (!ws.PictureLoaded) return;
  const int n = ClampedScreenNumber(host);
  // The codebook cannot change during the scan, so gather it once.
  GatheredSlots slots;
  GatherSlots(ws, slots);
  for (int row = 0; row < kRows; ++row) {
    host.SetProgress(8 * row);
    for (int column = 0; column < kColumns; ++column) {
      ExtractCell(ws, column, row);
      const int s = NearestSlot(ws.CellBuffer, slots);
      DrawSlotAtCell(ws, column, row, s);
      ws.ScreenBank[kScreenStride * n + kColumns * row + column] = static_cast<std::uint8_t>(s);
    }
  }
  // The slot-by-slot search ends with the last slot loaded.
  LoadSlot(ws, kSlots - 1);
  SnapshotResult(ws);
  host.SetProgress(0);
  ws.Processed = true;
}

void RenderScreen(Workspace& ws, EngineHost& host) {
  if (!ws.PictureLoaded) return;
  const int n = ClampedScreenNumber(host);
  for (int row = 0; row < kRows; ++row) {
    host.SetProgress(8 * row);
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
  ws.ResultView.PaintBox(8 * (x / 8), 8 * (y / 8), kHighlight);
}
