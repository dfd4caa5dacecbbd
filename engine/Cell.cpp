/*
 * Moves cells between the codebook or LevelMap, where a cell's eight rows lie apart, and
 * contiguous runs of 32 levels. SlotRowOffset gives each row's place in the codebook, so every
 * transfer is a copy of four levels per row. The functions hold no state and check no slot or
 * buffer size, so callers must pass valid ones.
 */
#include "Cell.h"

#include <cstring>

Cell SlotCell(const std::uint8_t* codebook, int slot) {
  Cell cell;
  for (int r = 0; r < kCellHeight; ++r)
    std::memcpy(&cell[kCellWidth * r], &codebook[SlotRowOffset(slot, r)], kCellWidth);
  return cell;
}

void SetSlotCell(std::uint8_t* codebook, int slot, const Cell& cell) {
  for (int r = 0; r < kCellHeight; ++r)
    std::memcpy(&codebook[SlotRowOffset(slot, r)], &cell[kCellWidth * r], kCellWidth);
}

bool SlotIsEmpty(const std::uint8_t* codebook, int slot) { return IsEmpty(SlotCell(codebook, slot)); }

int FilledSlots(const std::uint8_t* codebook) {
  int filled = 0;
  for (int s = 0; s < kSlots; ++s) filled += !SlotIsEmpty(codebook, s);
  return filled;
}

int SlotAfterLastFilled(const std::uint8_t* codebook) {
  // s is one past the slot tested, and gaps are skipped: with only slots 0 and 5 filled the result
  // is 6.
  for (int s = kSlots; s > 0; --s)
    if (!SlotIsEmpty(codebook, s - 1)) return s;
  return 0;
}

void GatherCodebook(const std::uint8_t* codebook, Level* out) {
  for (int s = 0; s < kSlots; ++s)
    for (int r = 0; r < kCellHeight; ++r)
      std::memcpy(out + kCellBytes * s + kCellWidth * r, &codebook[SlotRowOffset(s, r)], kCellWidth);
}

void ScatterCodebook(const Level* cells, std::uint8_t* codebook) {
  for (int s = 0; s < kSlots; ++s)
    for (int r = 0; r < kCellHeight; ++r)
      std::memcpy(&codebook[SlotRowOffset(s, r)], cells + kCellBytes * s + kCellWidth * r, kCellWidth);
}

Cell LevelMapCell(const Workspace& ws, int column, int row) {
  Cell cell;
  for (int r = 0; r < kCellHeight; ++r)
    std::memcpy(&cell[kCellWidth * r], &ws.LevelMap[kCellHeight * row + r][kCellWidth * column], kCellWidth);
  return cell;
}

// Goes line by line, dealing each out over 40 cells: y = 9, column 2 is row 1 of cell 42, offset
// 32 * 42 + 4 = 1348.
void GatherLevelMap(const Workspace& ws, Level* out) {
  for (int y = 0; y < kViewHeight; ++y)
    for (int column = 0; column < kColumns; ++column)
      std::memcpy(out + kCellBytes * (kColumns * (y / kCellHeight) + column) + kCellWidth * (y % kCellHeight),
                  &ws.LevelMap[y][kCellWidth * column], kCellWidth);
}
