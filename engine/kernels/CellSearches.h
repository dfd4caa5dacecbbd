#pragma once
// Internal to the kernel module: the three cell searches written once over a vector of
// SADs. Each vector file instantiates them with its own Lanes, declared in its anonymous
// namespace, so no instantiation compiled for one instruction set is shared with another.
//
// Lanes offers: Vector, a compiler vector of kWidth 32-bit ints; a constructor from the cell;
// Vector Sads(cells), the SADs of kWidth cells; and static unsigned Bits(mask), lane i's
// all-ones or zero mask in bit i.
#include <cstring>

#include "KernelSets.h"

namespace cell_searches {

constexpr int kCellBytes = 32;
constexpr int kMaxSad = 32 * 255;

template <class Vector>
Vector Select(Vector mask, Vector a, Vector b) {
  return (mask & a) | (~mask & b);
}

template <class Lanes>
CellMatch FindNearestCell(const std::uint8_t* cell, const std::uint8_t* cells, int count) {
  using Vector = typename Lanes::Vector;
  const Lanes lanes(cell);
  // Each lane keeps its own first least SAD; the lanes are merged at the end.
  Vector best = Vector{} + (kMaxSad + 1);
  Vector bestIndex = Vector{};
  Vector index;
  for (int k = 0; k < Lanes::kWidth; ++k) index[k] = k;
  int i = 0;
  for (; i + Lanes::kWidth <= count; i += Lanes::kWidth) {
    const Vector sads = lanes.Sads(cells + kCellBytes * i);
    const Vector less = sads < best;
    best = Select(less, sads, best);
    bestIndex = Select(less, index, bestIndex);
    index += Lanes::kWidth;
  }
  CellMatch match{count, 0xFFFFFFFFu};
  for (int k = 0; k < Lanes::kWidth && i > 0; ++k) {
    const auto s = static_cast<std::uint32_t>(best[k]);
    if (s < match.sad || (s == match.sad && bestIndex[k] < match.index)) match = {bestIndex[k], s};
  }
  const CellMatch rest = kPlainKernels.findNearestCell(cell, cells + kCellBytes * i, count - i);
  if (rest.index < count - i && rest.sad < match.sad) match = {i + rest.index, rest.sad};
  return match;
}

// One probe after another; a vector file may weave the cells for a faster version.
template <class Lanes>
void FindNearestCells(const std::uint8_t* probes, int probeCount, const std::uint8_t* cells, int count,
                      CellMatch* matches) {
  for (int p = 0; p < probeCount; ++p) matches[p] = FindNearestCell<Lanes>(probes + kCellBytes * p, cells, count);
}

template <class Lanes>
int FindFirstCellBelow(const std::uint8_t* cell, const std::uint8_t* cells, int count, std::uint32_t limit) {
  if (limit == 0) return count;  // no SAD is below 0
  const Lanes lanes(cell);
  const typename Lanes::Vector below =
      typename Lanes::Vector{} + static_cast<int>(limit > kMaxSad ? kMaxSad + 1 : limit);
  int i = 0;
  for (; i + Lanes::kWidth <= count; i += Lanes::kWidth) {
    const unsigned found = Lanes::Bits(lanes.Sads(cells + kCellBytes * i) < below);
    if (found != 0) return i + __builtin_ctz(found);
  }
  return i + kPlainKernels.findFirstCellBelow(cell, cells + kCellBytes * i, count - i, limit);
}

template <class Lanes>
void MeasureCells(const std::uint8_t* cell, const std::uint8_t* cells, int count, std::uint32_t* sads) {
  const Lanes lanes(cell);
  int i = 0;
  for (; i + Lanes::kWidth <= count; i += Lanes::kWidth) {
    const typename Lanes::Vector found = lanes.Sads(cells + kCellBytes * i);
    std::memcpy(sads + i, &found, sizeof found);
  }
  kPlainKernels.measureCells(cell, cells + kCellBytes * i, count - i, sads + i);
}

// The set of a vector file: its searches from here, its batch search and preview loops as given.
template <class Lanes>
constexpr KernelSet KernelSetOf(const char* name, decltype(KernelSet::findNearestCells) findNearestCells,
                                decltype(KernelSet::captureGrey) captureGrey,
                                decltype(KernelSet::quantizePairs) quantizePairs,
                                decltype(KernelSet::paintLevelPairs) paintLevelPairs) {
  return {name,        FindNearestCell<Lanes>, findNearestCells, FindFirstCellBelow<Lanes>, MeasureCells<Lanes>,
          captureGrey, quantizePairs,          paintLevelPairs};
}

}  // namespace cell_searches
