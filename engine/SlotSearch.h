#pragma once
// Internal to the engine: the codebook's slots and the LevelMap's cells gathered into 32
// contiguous bytes each, the layout the kernels search. Searching gathered copies, rather
// than the CellBuffer just written, also spares each search a stalled load.
#include <cstring>

#include "Workspace.h"

struct GatheredSlots {
  alignas(32) std::uint8_t cells[kSlots][kCellBytes];
};

// The cells of the LevelMap in reading order (row by row, 40 a row).
struct GatheredCells {
  alignas(32) std::uint8_t cells[kCellsPerScreen][kCellBytes];
};

inline void GatherSlots(const Workspace& ws, GatheredSlots& out) {
  for (int s = 0; s < kSlots; ++s)
    for (int r = 0; r < kCellHeight; ++r)
      std::memcpy(&out.cells[s][kCellWidth * r], &ws.Codebook[SlotRowOffset(s, r)], kCellWidth);
}

inline void GatherCells(const Workspace& ws, GatheredCells& out) {
  for (int y = 0; y < kViewHeight; ++y)
    for (int column = 0; column < kColumns; ++column)
      std::memcpy(&out.cells[kColumns * (y / kCellHeight) + column][kCellWidth * (y % kCellHeight)],
                  &ws.LevelMap[y][kCellWidth * column], kCellWidth);
}
