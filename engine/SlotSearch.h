#pragma once
// Internal to the engine: the codebook's slots and the LevelMap's cells gathered into 32
// contiguous bytes each, the layout the kernels search. Searching gathered copies, rather
// than the CellBuffer just written, also spares each search a stalled load.
#include "Cell.h"

struct GatheredSlots {
  alignas(32) std::uint8_t cells[kSlots][kCellBytes];
};

// The cells of the LevelMap in reading order (row by row, 40 a row).
struct GatheredCells {
  alignas(32) std::uint8_t cells[kCellsPerScreen][kCellBytes];
};

inline void GatherSlots(const std::uint8_t* codebook, GatheredSlots& out) { GatherCodebook(codebook, out.cells[0]); }
inline void GatherSlots(const Workspace& ws, GatheredSlots& out) { GatherSlots(ws.Codebook, out); }

inline void GatherCells(const Workspace& ws, GatheredCells& out) { GatherLevelMap(ws, out.cells[0]); }
