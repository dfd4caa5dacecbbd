#pragma once
// What of the work is known to be in files: the codebook and each screen as they were
// last saved or opened. The work is unsaved while either differs from what is kept here.
#include <cstdint>
#include <vector>

#include "Workspace.h"

class SavedWork {
 public:
  // The codebook and screens as they are now count as saved.
  explicit SavedWork(const Workspace& ws);
  void KeepAll(const Workspace& ws);
  void KeepCodebook(const Workspace& ws);
  void KeepScreen(const Workspace& ws, int screen);  // 0..63
  // The codebook or the 1000 cells of any screen differ from what was kept.
  bool Differs(const Workspace& ws) const;

 private:
  std::vector<std::uint8_t> codebook_;  // kCodebookBytes levels
  std::vector<std::uint8_t> screens_;   // kScreens x kCellsPerScreen
};
