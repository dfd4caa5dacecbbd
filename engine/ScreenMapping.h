#pragma once
// Rebuilding the preview from codebook slots into one of 64 screens, and the hover box.
#include "EngineHost.h"
#include "Workspace.h"

// The slot with the least SAD to CellBuffer; ties go to the lowest slot.
int FindNearestSlot(Workspace& ws);
// column 0..39, row 0..24, slot 0..255: paints the slot into ResultView.
void DrawSlotAtCell(Workspace& ws, int column, int row, int slot);
// Maps all 1000 cells into screen ScreenNumber and paints them; needs a picture.
void ProcessScreen(Workspace& ws, EngineHost& host);
// Paints screen ScreenNumber as the codebook holds it now; needs a picture.
void RenderScreen(Workspace& ws, EngineHost& host);
void SnapshotResult(Workspace& ws);
// Restores ResultView from the snapshot and boxes the cell under (x, y); needs a Process.
void HoverCell(Workspace& ws, int x, int y);
