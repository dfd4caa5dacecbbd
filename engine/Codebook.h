#pragma once
// The codebook of 256 cells: moving cells in and out, the novelty tests, New/Append,
// single-cell add, the codebook view and its cursor.
#include <cstdint>
#include <optional>
#include <string_view>

#include "EngineHost.h"
#include "Workspace.h"

// Sum over 32 positions of |a - b|; 0..96 for levels.
unsigned SumOfAbsoluteDifferences(const std::uint8_t* a, const std::uint8_t* b);
// The "Diff threshold" text as a signed 32-bit integer, spaces around it allowed; nothing for
// any other text.
std::optional<std::int32_t> ReadDiffThreshold(std::string_view text);
// As read, with anything else counting as 0.
std::int32_t ParseDiffThreshold(std::string_view text);

// column 0..39, row 0..24: CellBuffer from LevelMap.
void ExtractCell(Workspace& ws, int column, int row);
// slot 0..255: CellBuffer into the codebook / codebook slot into SlotBuffer.
void StoreCell(Workspace& ws, int slot);
void LoadSlot(Workspace& ws, int slot);
// CellBuffer against all 256 slots: SAD not below threshold (compared unsigned) for every one.
bool CellIsNovel(Workspace& ws, std::int32_t threshold);
// CellBuffer equal to no slot.
bool CellIsUnique(Workspace& ws);

// All slots to 0 and the codebook view black.
void ClearCodebook(Workspace& ws);
void DrawCodebook(Workspace& ws);
// slot 0..256: a white box around the slot (256 lies below the view and shows nothing).
void HighlightSlot(Workspace& ws, int slot);

// New (fresh) or Append scan of all 1000 cells; needs a picture.
void BuildCodebook(Workspace& ws, EngineHost& host, bool fresh);
// Adds the cell under preview position (x, y) when no slot holds it; needs a picture.
void AddCellAt(Workspace& ws, int x, int y);
// Moves the cursor to the slot under codebook-view position (x, y).
void SelectSlotAt(Workspace& ws, int x, int y);
// Moves the cursor to slot 0..255 and redraws the codebook view around it.
void PutCursorOnSlot(Workspace& ws, int slot);
// The "Clear codebook" command: empty codebook, cursor 0, highlight on slot 0.
void Clear(Workspace& ws);
