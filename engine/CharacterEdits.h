#pragma once
// Edits of one character in place.
#include "Cell.h"

enum class Shift { Left, Right, Up, Down };

// Mirrored left to right / top to bottom.
void FlipHorizontally(Cell& cell);
void FlipVertically(Cell& cell);
// Every pixel one place over; the one pushed off an edge comes back at the other.
void ShiftCharacter(Cell& cell, Shift direction);
// Each level L becomes 3 - L.
void InvertCharacter(Cell& cell);
// All level 0.
void ClearCharacter(Cell& cell);
