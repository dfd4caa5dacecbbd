#pragma once
// Small helpers shared by the engine tests.
#include <memory>

#include "Workspace.h"

inline std::unique_ptr<Workspace> NewWorkspace() { return std::make_unique<Workspace>(); }

// Every view pixel of the source view painted one colour.
inline void PaintSource(Workspace& ws, Colour colour) {
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) ws.SourceView.WritePixel(x, y, colour);
}

// Sets the levels of cell (column, row) of the LevelMap from 32 values, row by row.
inline void SetCell(Workspace& ws, int column, int row, const std::uint8_t (&levels)[32]) {
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 4; ++k) ws.LevelMap[8 * row + r][4 * column + k] = levels[4 * r + k];
}

// Sets one slot of the codebook from 32 values, row by row.
inline void SetSlot(Workspace& ws, int slot, const std::uint8_t (&levels)[32]) {
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 4; ++k) ws.Codebook[SlotRowOffset(slot, r) + k] = levels[4 * r + k];
}
