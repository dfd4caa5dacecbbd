/*
 * Edits a cell in place by reordering or rewriting its 32 levels, with Row giving the start of
 * each run of four. Flips and shifts only move levels, so none is lost and the opposite edit
 * restores the cell.
 */
#include "CharacterEdits.h"

#include <algorithm>

namespace {

Level* Row(Cell& cell, int r) { return cell.data() + kCellWidth * r; }

}  // namespace

void FlipHorizontally(Cell& cell) {
  for (int r = 0; r < kCellHeight; ++r) std::reverse(Row(cell, r), Row(cell, r) + kCellWidth);
}

void FlipVertically(Cell& cell) {
  // Stops halfway: going through all eight rows would swap each pair back.
  for (int r = 0; r < kCellHeight / 2; ++r)
    std::swap_ranges(Row(cell, r), Row(cell, r) + kCellWidth, Row(cell, kCellHeight - 1 - r));
}

void ShiftCharacter(Cell& cell, Shift direction) {
  switch (direction) {
    case Shift::Left:
      for (int r = 0; r < kCellHeight; ++r) std::rotate(Row(cell, r), Row(cell, r) + 1, Row(cell, r) + kCellWidth);
      break;
    case Shift::Right:
      for (int r = 0; r < kCellHeight; ++r)
        std::rotate(Row(cell, r), Row(cell, r) + kCellWidth - 1, Row(cell, r) + kCellWidth);
      break;
    case Shift::Up: std::rotate(cell.begin(), cell.begin() + kCellWidth, cell.end()); break;
    case Shift::Down: std::rotate(cell.begin(), cell.end() - kCellWidth, cell.end()); break;
  }
}

void InvertCharacter(Cell& cell) {
  // The mask keeps the result in 0..3 even for a stray level: 5 counts as 1 and gives 2.
  for (Level& level : cell) level = static_cast<Level>(3 - (level & 3));
}

void ClearCharacter(Cell& cell) { cell.fill(0); }
