/*
 * Keeps its own byte copies of the codebook and of every screen's cells, and tells whether a
 * workspace still matches them. The constructor fills both copies, so a comparison is valid from
 * the start; later calls refresh everything, the codebook or one screen. The cursor, locks and
 * other records are not compared, so changing them alone does not make the work unsaved.
 */
#include "SavedWork.h"

#include <algorithm>

SavedWork::SavedWork(const Workspace& ws) : codebook_(kCodebookBytes), screens_(kScreens * kCellsPerScreen) {
  KeepAll(ws);
}

void SavedWork::KeepAll(const Workspace& ws) {
  KeepCodebook(ws);
  for (int n = 0; n < kScreens; ++n) KeepScreen(ws, n);
}

void SavedWork::KeepCodebook(const Workspace& ws) {
  std::copy(ws.Codebook, ws.Codebook + kCodebookBytes, codebook_.begin());
}

void SavedWork::KeepScreen(const Workspace& ws, int screen) {
  // The bank has kScreenStride bytes per screen, the copy only kCellsPerScreen, so the two offsets
  // differ from screen 1 on.
  const std::uint8_t* cells = ws.ScreenBank + kScreenStride * screen;
  std::copy(cells, cells + kCellsPerScreen, screens_.begin() + kCellsPerScreen * screen);
}

bool SavedWork::Differs(const Workspace& ws) const {
  if (!std::equal(codebook_.begin(), codebook_.end(), ws.Codebook)) return true;
  for (int n = 0; n < kScreens; ++n)
    if (!std::equal(ws.ScreenBank + kScreenStride * n, ws.ScreenBank + kScreenStride * n + kCellsPerScreen,
                    screens_.begin() + kCellsPerScreen * n))
      return true;
  return false;
}
