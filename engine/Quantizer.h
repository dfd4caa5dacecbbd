#pragma once
// The preview: grey capture of the source view, fat pixels in four levels, grid overlay.
#include "EngineHost.h"
#include "Workspace.h"

// LumaBuffer from SourceView; progress is the row (0..199), then 0.
void CaptureLuma(Workspace& ws, EngineHost& host);
// LevelMap from LumaBuffer; paints every pixel of PreviewView.
void QuantizePreview(Workspace& ws, DitherMode mode, bool additive);
// Inverts the palette colour of every cell-border pixel of PreviewView (its own inverse).
void ApplyGridOverlay(Workspace& ws);
