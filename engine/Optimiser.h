#pragma once
// Fitting the codebook to the processed screens: at most a given number of non-empty slots,
// chosen so that the cells of every recorded screen lie as close as they can to their nearest
// slot, searched over all 256 slots with ties to the lowest, as a Process maps them.
#include <cstdint>
#include <functional>
#include <vector>

#include "Cell.h"

// The preview cells one Process mapped, in reading order (column fastest), 32 levels 0..3 each.
struct ScreenCells {
  std::uint8_t cells[kCellsPerScreen][kCellBytes];
};

struct OptimiseOptions {
  int slotBudget = kSlots;   // 1..256 non-empty slots in the result, locked ones included
  bool locked[kSlots] = {};  // slots that keep their place and content, even beyond the budget
  int threads = 1;           // 1..64; the result is the same for any count
  // Called with 0..100 as the work goes; returning false cancels.
  std::function<bool(int percent)> progress;
};

struct OptimiseResult {
  bool cancelled = false;                      // the progress callback asked to stop: nothing else is set
  bool keptOld = false;                        // the old codebook was at least as good and is returned as it was
  std::uint8_t codebook[kCodebookBytes] = {};  // Workspace::Codebook layout
  std::uint64_t sad = 0;                       // total SAD of every recorded cell to its nearest slot of codebook
  std::uint64_t oldSad = 0;                    // the same for the old codebook
  int slotsFilled = 0;                         // non-empty slots of codebook
  // Total SAD after each refinement round, in order; when screens left worse than under the old
  // codebook were served again, the total after that comes last (it may be above the one before).
  std::vector<std::uint64_t> roundSads;
};

// Fits a codebook to screens. oldCodebook (Workspace::Codebook layout) gives the locked slots'
// content and is kept when it has at most slotBudget non-empty slots and nothing fits better.
// A screen the fit serves worse than oldCodebook did is served again where that raises the total
// by less than it takes off such screens.
OptimiseResult OptimiseCodebook(const std::uint8_t* oldCodebook, const std::vector<ScreenCells>& screens,
                                const OptimiseOptions& options);
// Total SAD of every cell of screens to its nearest slot of codebook (Workspace::Codebook layout).
std::uint64_t TotalSad(const std::uint8_t* codebook, const std::vector<ScreenCells>& screens);
