#include "Codebook.h"

#include <charconv>
#include <cstring>

#include "SlotSearch.h"

namespace {

// True when no slot lies below limit from CellBuffer; leaves SlotBuffer holding the last
// slot compared, as loading the slots one by one would.
bool NoSlotBelow(Workspace& ws, const GatheredSlots& slots, std::uint32_t limit) {
  const int s = FirstSlotBelow(ws.CellBuffer, slots, limit);
  std::memcpy(ws.SlotBuffer, slots.cells[s < kSlots ? s : kSlots - 1], kCellBytes);
  return s == kSlots;
}

}  // namespace

unsigned SumOfAbsoluteDifferences(const std::uint8_t* a, const std::uint8_t* b) { return LoadedCell(a).SadTo(b); }

std::int32_t ParseDiffThreshold(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

void ExtractCell(Workspace& ws, int column, int row) {
  for (int r = 0; r < 8; ++r) std::memcpy(&ws.CellBuffer[4 * r], &ws.LevelMap[8 * row + r][4 * column], 4);
}

void StoreCell(Workspace& ws, int slot) {
  for (int r = 0; r < 8; ++r) std::memcpy(&ws.Codebook[SlotRowOffset(slot, r)], &ws.CellBuffer[4 * r], 4);
}

void LoadSlot(Workspace& ws, int slot) {
  for (int r = 0; r < 8; ++r) std::memcpy(&ws.SlotBuffer[4 * r], &ws.Codebook[SlotRowOffset(slot, r)], 4);
}

bool CellIsNovel(Workspace& ws, std::int32_t threshold) {
  GatheredSlots slots;
  GatherSlots(ws, slots);
  return NoSlotBelow(ws, slots, static_cast<std::uint32_t>(threshold));
}

bool CellIsUnique(Workspace& ws) {
  GatheredSlots slots;
  GatherSlots(ws, slots);
  return NoSlotBelow(ws, slots, 1);  // SAD below 1: an exact copy
}

void ClearCodebook(Workspace& ws) {
  std::memset(ws.Codebook, 0, sizeof ws.Codebook);
  std::uint32_t* view = ws.CodebookView.MutableBits();
  for (int i = 0; i < kCodebookViewWidth * kCodebookViewHeight; ++i) view[i] = 0xFF000000u;
}

void DrawCodebook(Workspace& ws) {
  std::uint32_t* view = ws.CodebookView.MutableBits();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < kCodebookStride; ++x) {
      const std::uint32_t colour = 0xFF000000u | kLevelPalette[ws.Codebook[y * kCodebookStride + x] & 3];
      view[y * kCodebookViewWidth + 2 * x] = colour;
      view[y * kCodebookViewWidth + 2 * x + 1] = colour;
    }
  }
}

void HighlightSlot(Workspace& ws, int slot) {
  if (slot < 0 || slot > kSlots) return;
  ws.CodebookView.PaintBox(8 * (slot % 32), 8 * (slot / 32), kHighlight);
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
  GatherSlots(ws, slots);
  bool full = false;
  for (int row = 0; row < kRows && !full; ++row) {
    host.SetProgress(8 * row);
    for (int column = 0; column < kColumns; ++column) {
      ExtractCell(ws, column, row);
      if (NoSlotBelow(ws, slots, threshold)) {
        StoreCell(ws, ws.CodebookCursor);
        std::memcpy(slots.cells[ws.CodebookCursor], ws.CellBuffer, kCellBytes);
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
  ExtractCell(ws, x / 8, y / 8);
  if (!CellIsUnique(ws)) return;
  StoreCell(ws, ws.CodebookCursor);
  ++ws.CodebookCursor;
  DrawCodebook(ws);
  HighlightSlot(ws, ws.CodebookCursor);
}

void SelectSlotAt(Workspace& ws, int x, int y) {
  if (x < 0 || y < 0 || x >= kCodebookViewWidth || y >= kCodebookViewHeight) return;
  ws.CodebookCursor = 32 * (y / 8) + (x / 8);
  DrawCodebook(ws);
  HighlightSlot(ws, ws.CodebookCursor);
}

void Clear(Workspace& ws) {
  ClearCodebook(ws);
  ws.CodebookCursor = 0;
  DrawCodebook(ws);
  HighlightSlot(ws, 0);
}
