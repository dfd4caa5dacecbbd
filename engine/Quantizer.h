#pragma once
// The preview: grey capture of the source view, fat pixels in four levels, grid overlay.
#include "Dither.h"
#include "EngineHost.h"
#include "Workspace.h"

// The ordered dither, indexed [fat column mod 4][picture row mod 4]; entries 1..16, added (or
// subtracted) four times over.
constexpr int kOrderedDitherMatrix[4][4] = {
    {1, 9, 3, 11},
    {13, 5, 15, 7},
    {4, 12, 2, 10},
    {16, 8, 14, 6},
};

// LumaBuffer from SourceView; progress is the row (0..199), then 0.
void CaptureLuma(Workspace& ws, EngineHost& host);
// LevelMap from LumaBuffer; paints every pixel of PreviewView. kind None, or the 4 x 4
// ordered dither for any other (DitherPreview does the others).
void QuantizePreview(Workspace& ws, DitherKind kind, bool additive);
// Inverts the palette colour of every cell-border pixel of PreviewView (its own inverse).
void ApplyGridOverlay(Workspace& ws);
