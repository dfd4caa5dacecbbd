#pragma once
// Edits of one character: its 32 levels (0..3), row after row, four to a row.
#include "Workspace.h"

enum class Shift { Left, Right, Up, Down };

// Mirrored left to right / top to bottom.
void FlipHorizontally(Level* levels);
void FlipVertically(Level* levels);
// Every pixel one place over; the one pushed off an edge comes back at the other.
void ShiftCharacter(Level* levels, Shift direction);
// Each level L becomes 3 - L.
void InvertCharacter(Level* levels);
// All level 0.
void ClearCharacter(Level* levels);

