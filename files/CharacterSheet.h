#pragma once
// Pictures of the codebook for people and for exports: the character sheet (every slot
// with its number) and a screen drawn from its character numbers.
#include "Picture.h"
#include "Workspace.h"

constexpr int kSheetWidth = 324;   // pixels: 16 columns of 20 (a 16-pixel character and a gap) and margins
constexpr int kSheetHeight = 436;  // pixels: 16 rows of 27 (number, gap, character, gap) and margins
constexpr Colour kSheetBackground = 0xFFFFFF;
constexpr Colour kSheetInk = 0x000000;

// The 256 slots in a 16 x 16 grid, slot 16 * row + column, each at twice the view's
// size (16 x 16 pixels in the level palette) under its number in decimal.
Picture DrawCharacterSheet(const Workspace& ws);
// Screen 0..63 as the result view shows it (320 x 200), with the codebook as it is now.
Picture DrawScreenPicture(const Workspace& ws, int screen);
