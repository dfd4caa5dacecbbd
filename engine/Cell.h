#pragma once
// One cell of 4 x 8 levels, and the codebook's 256 slots read and written in place over the
// Workspace layout (32 slots across a codebook line of 128 levels), so nothing else walks
// that layout; the LevelMap's cells the same way; and the packed form of a cell, one byte a
// row, leftmost level in bits 7-6, as the character set file and a project hold it.
#include <array>
#include <cstdint>

#include "Workspace.h"

// 32 levels 0..3, row after row.
using Cell = std::array<Level, kCellBytes>;
// One byte a row, top row first.
using PackedCell = std::array<std::uint8_t, kCellHeight>;

// No level other than 0. An empty slot is black on screen and holds no character.
inline bool IsEmpty(const Cell& cell) {
  for (const Level level : cell)
    if (level != 0) return false;
  return true;
}

// Four levels as one byte, leftmost in bits 7-6; a level outside 1..3 adds nothing.
inline std::uint8_t PackRow(const Level* four) {
  unsigned byte = 0;
  for (int k = 0; k < kCellWidth; ++k)
    if (four[k] >= 1 && four[k] <= 3) byte += static_cast<unsigned>(four[k]) << (6 - 2 * k);
  return static_cast<std::uint8_t>(byte);
}
inline void UnpackRow(std::uint8_t byte, Level* four) {
  for (int k = 0; k < kCellWidth; ++k) four[k] = static_cast<Level>((byte >> (6 - 2 * k)) & 3u);
}
inline PackedCell Pack(const Cell& cell) {
  PackedCell packed;
  for (int r = 0; r < kCellHeight; ++r) packed[r] = PackRow(&cell[kCellWidth * r]);
  return packed;
}
// packed: 8 bytes.
inline Cell Unpack(const std::uint8_t* packed) {
  Cell cell;
  for (int r = 0; r < kCellHeight; ++r) UnpackRow(packed[r], &cell[kCellWidth * r]);
  return cell;
}

// The codebook accessor: codebook is kCodebookBytes levels in the Workspace layout (the
// Workspace's own Codebook, or a copy of it), slot 0..255.
Cell SlotCell(const std::uint8_t* codebook, int slot);
void SetSlotCell(std::uint8_t* codebook, int slot, const Cell& cell);
bool SlotIsEmpty(const std::uint8_t* codebook, int slot);
// Slots holding a level other than 0: 0..256.
int FilledSlots(const std::uint8_t* codebook);
// One past the last slot that is not empty (0 when all are): where Append and a click go on.
int SlotAfterLastFilled(const std::uint8_t* codebook);
// All 256 slots as 256 contiguous cells of 32 levels (out holds kSlots * kCellBytes), and back.
void GatherCodebook(const std::uint8_t* codebook, Level* out);
void ScatterCodebook(const Level* cells, std::uint8_t* codebook);

// The LevelMap's cell at column 0..39, row 0..24, and all 1000 in reading order (out holds
// kCellsPerScreen * kCellBytes).
Cell LevelMapCell(const Workspace& ws, int column, int row);
void GatherLevelMap(const Workspace& ws, Level* out);
