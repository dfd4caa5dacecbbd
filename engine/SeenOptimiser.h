#pragma once
// Matching and fitting the codebook as a viewer sees the screen: every cell is judged by how
// its fat pixels, in linear light and blurred as the eye blurs them, differ from the picture's
// own greys blurred alike (the seen error's terms, squared and weighted by how fast L* changes
// at the cell's light, so that dark cells count as much as the eye counts them).
#include <cstdint>
#include <functional>
#include <vector>

#include "Cell.h"
#include "SeenError.h"

// The blur a fit or a match is made for: a mix of the blur at sigma and the two close ones. The
// text blur counts only in cells with sharp edges (two fat pixels side by side or one above the
// other a level or more apart): without it, slots shared by many pictures go to what shows from
// afar, and thin strokes and small type are drawn as dashes and grey smears close up; elsewhere
// smooth tones keep the patterns that show best from afar.
struct SeenView {
  double sigma = kSeenSigma;  // 0.3..20 view pixels
  double closeWeight = 0.5;   // how much the close-up blur (kSeenSigmaClose) counts beside it, 0..10
  double textWeight = 1.0;    // how much the text blur (kSeenSigmaText) counts beside it in edged cells, 0..10
};

// cells (1000 slot numbers, reading order) = for each cell of the screen the slot of codebook
// (all 256, an empty one seen as black) that looks closest to greys there; the blur reaches
// into the neighbouring cells, so each cell is chosen again with its neighbours' choices fixed,
// a few times over. The same for any thread count or kernel set.
void MatchScreenSeen(const std::uint8_t* codebook, const ScreenGreys& greys, std::uint8_t* cells,
                     const SeenView& view = {});

struct SeenOptimiseOptions {
  int slotBudget = kSlots;   // 1..256 non-empty slots in the result, locked ones included
  bool locked[kSlots] = {};  // slots that keep their place and content, even beyond the budget
  int threads = 1;           // 1..64; the result is the same for any count
  SeenView view;
  // Called with 0..100 as the work goes; returning false cancels.
  std::function<bool(int percent)> progress;
};

struct SeenOptimiseResult {
  bool cancelled = false;                      // the progress callback asked to stop: nothing else is set
  bool keptOld = false;                        // the old codebook was at least as good and is returned as it was
  std::uint8_t codebook[kCodebookBytes] = {};  // Workspace::Codebook layout
  double fitError = 0;                         // SeenFitError of codebook
  double oldFitError = 0;                      // the same for the old codebook
  int slotsFilled = 0;                         // non-empty slots of codebook
  std::vector<double> roundErrors;             // the fit error after each round, in order
};

// Fits a codebook to the greys of screens. oldCodebook (Workspace::Codebook layout) gives the
// locked slots' content and the start, and is kept when it has at most slotBudget non-empty
// slots and nothing fits better.
SeenOptimiseResult OptimiseCodebookSeen(const std::uint8_t* oldCodebook, const std::vector<ScreenGreys>& screens,
                                        const SeenOptimiseOptions& options);
// The optimiser's own measure: over every cell of screens, its weighted blurred squared error to
// the slot of codebook that serves it best alone; 0 when every cell looks exactly right.
double SeenFitError(const std::uint8_t* codebook, const std::vector<ScreenGreys>& screens, const SeenView& view = {});
