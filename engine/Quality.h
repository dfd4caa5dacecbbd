#pragma once
// How well the codebook serves the recorded screens: each screen's figures and worst cells,
// the mapping Process makes, and the error view (the result with each cell tinted by its SAD).
#include <cstdint>
#include <vector>

#include "Optimiser.h"
#include "Picture.h"
#include "SeenError.h"

constexpr int kWorstCells = 16;
constexpr int kErrorLegendHeight = 24;  // view pixels under the 320 x 200 result in the error view

struct CellError {
  int column = 0;    // 0..39
  int row = 0;       // 0..24
  unsigned sad = 0;  // 1..96
};

struct ScreenQuality {
  int screen = 0;                     // 0..63
  int slotsUsed = 0;                  // distinct slots the screen names, 1..256
  std::uint64_t sad = 0;              // over its 1000 cells, 0..96000
  int exactCells = 0;                 // cells their slot matches exactly, 0..1000
  std::vector<CellError> worstCells;  // at most kWorstCells with SAD above 0, dearest first, ties in reading order
};

// codebook: Workspace::Codebook layout; mapped: the screen's 1000 slot numbers in reading order.
// The nearest slot to each cell, ties to the lowest, as Process maps.
void MapCells(const std::uint8_t* codebook, const ScreenCells& cells, std::uint8_t* mapped);
// worst: how many of the dearest cells to list (0 for the figures alone).
ScreenQuality MeasureScreen(const std::uint8_t* codebook, const ScreenCells& cells, const std::uint8_t* mapped,
                            int worst = kWorstCells);
// 320 x 224: the result as mapped, each cell with SAD above 0 tinted from blue (1) through green,
// yellow and orange to red (32 or more), over a legend of those colours with their SADs.
Picture DrawErrorView(const std::uint8_t* codebook, const ScreenCells& cells, const std::uint8_t* mapped);
// 320 x 224: the result, each view pixel whose |delta L*| after the blur (kSeenSigma) is half a
// unit or more tinted on the same heat scale, at twice its |delta L*| (so 16 or more is red),
// over a legend of those colours with their |delta L*|.
Picture DrawSeenErrorView(const ScreenLevels& result, const ScreenGreys& target);
