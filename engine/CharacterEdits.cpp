#include "CharacterEdits.h"

#include <algorithm>
#include <cstring>

void FlipHorizontally(Level* levels) {
  for (int r = 0; r < kCellHeight; ++r) std::reverse(levels + kCellWidth * r, levels + kCellWidth * (r + 1));
}

void FlipVertically(Level* levels) {
  for (int r = 0; r < kCellHeight / 2; ++r)
    std::swap_ranges(levels + kCellWidth * r, levels + kCellWidth * (r + 1),
                     levels + kCellWidth * (kCellHeight - 1 - r));
}

void ShiftCharacter(Level* levels, Shift direction) {
  switch (direction) {
    case Shift::Left:
      for (int r = 0; r < kCellHeight; ++r)
        std::rotate(levels + kCellWidth * r, levels + kCellWidth * r + 1, levels + kCellWidth * (r + 1));
      break;
    case Shift::Right:
      for (int r = 0; r < kCellHeight; ++r)
        std::rotate(levels + kCellWidth * r, levels + kCellWidth * (r + 1) - 1, levels + kCellWidth * (r + 1));
      break;
    case Shift::Up: std::rotate(levels, levels + kCellWidth, levels + kCellBytes); break;
    case Shift::Down: std::rotate(levels, levels + kCellBytes - kCellWidth, levels + kCellBytes); break;
  }
}

void InvertCharacter(Level* levels) {
  for (int i = 0; i < kCellBytes; ++i) levels[i] = static_cast<Level>(3 - (levels[i] & 3));
}

void ClearCharacter(Level* levels) { std::memset(levels, 0, kCellBytes); }
