// The reference versions: one value at a time, written for clarity; the others must match them.
#include <cstring>

#include "KernelSets.h"

namespace {

constexpr int kCellBytes = 32;

std::uint32_t Sad(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint32_t sum = 0;
  // The smaller byte is taken from the larger, so each term is 0..255 and the sum at most 32 x 255
  // = 8160.
  for (int i = 0; i < kCellBytes; ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return sum;
}

CellMatch FindNearestCell(const std::uint8_t* cell, const std::uint8_t* cells, int count) {
  CellMatch best{count, 0xFFFFFFFFu};
  for (int i = 0; i < count; ++i) {
    const std::uint32_t sad = Sad(cell, cells + kCellBytes * i);
    // An index still equal to count means nothing is taken yet, so cell 0 is accepted whatever its
    // SAD. Later cells must be strictly nearer, which leaves ties at the lowest index.
    if (best.index == count || sad < best.sad) best = {i, sad};
  }
  return best;
}

void FindNearestCells(const std::uint8_t* probes, int probeCount, const std::uint8_t* cells, int count,
                      CellMatch* matches) {
  for (int p = 0; p < probeCount; ++p) matches[p] = FindNearestCell(probes + kCellBytes * p, cells, count);
}

int FindFirstCellBelow(const std::uint8_t* cell, const std::uint8_t* cells, int count, std::uint32_t limit) {
  for (int i = 0; i < count; ++i)
    if (Sad(cell, cells + kCellBytes * i) < limit) return i;
  return count;
}

void MeasureCells(const std::uint8_t* cell, const std::uint8_t* cells, int count, std::uint32_t* sads) {
  for (int i = 0; i < count; ++i) sads[i] = Sad(cell, cells + kCellBytes * i);
}

void CaptureGrey(const std::uint32_t* pixels, int count, std::uint8_t* grey) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t r = (pixels[i] >> 16) & 0xFF;
    const std::uint32_t g = (pixels[i] >> 8) & 0xFF;
    const std::uint32_t b = pixels[i] & 0xFF;
    // Both halvings round down: R 255, G 0, B 100 gives 127, then 227, then 113.
    grey[i] = static_cast<std::uint8_t>((((r + g) >> 1) + b) >> 1);
  }
}

void QuantizePairs(const std::uint8_t* grey, int count, const int* offsets, std::uint8_t* levels) {
  for (int j = 0; j < count; ++j) {
    // Greys 100 and 103 average to 101; an offset of 30 makes 131, which is level 2. The offsets
    // count from this call's first output, so a row may only be split at a multiple of 8 outputs.
    int d = ((grey[2 * j] + grey[2 * j + 1]) >> 1) + offsets[j % 8];
    // Clamping comes before the shift, since 300 >> 6 would give a fifth level, 4.
    d = d < 0 ? 0 : (d > 255 ? 255 : d);
    levels[j] = static_cast<std::uint8_t>(d >> 6);  // 0..63, 64..127, 128..191, 192..255
  }
}

void PaintLevelPairs(const std::uint8_t* levels, int count, const std::uint64_t* pairs, std::uint32_t* pixels) {
  // The mask keeps the lookup within four pairs for any level byte, and memcpy does not need
  // pixels to be aligned for 64-bit words.
  for (int j = 0; j < count; ++j) std::memcpy(pixels + 2 * j, &pairs[levels[j] & 3], 8);
}

}  // namespace

constinit const KernelSet kPlainKernels = {
    "plain",      FindNearestCell, FindNearestCells, FindFirstCellBelow,
    MeasureCells, CaptureGrey,     QuantizePairs,    PaintLevelPairs,
};
