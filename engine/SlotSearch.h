#pragma once
// Internal to the engine: the codebook's slots gathered into 32 contiguous bytes each, the
// layout the kernels search.
#include <cstring>

#include "Workspace.h"

struct GatheredSlots {
  alignas(32) std::uint8_t cells[kSlots][kCellBytes];
};

inline void GatherSlots(const Workspace& ws, GatheredSlots& out) {
  for (int s = 0; s < kSlots; ++s)
    for (int r = 0; r < kCellHeight; ++r)
      std::memcpy(&out.cells[s][kCellWidth * r], &ws.Codebook[SlotRowOffset(s, r)], kCellWidth);
}
