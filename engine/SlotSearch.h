#pragma once
// Internal to the engine: the searches of a cell through all 256 slots, over the slots
// gathered into 32 contiguous bytes each. The sums of absolute differences are SSE2
// (_mm_sad_epu8) where the compiler targets it, a plain loop elsewhere.
#include <cstdint>
#include <cstring>

#include "Workspace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct GatheredSlots {
  alignas(16) std::uint8_t cells[kSlots][kCellBytes];
};

inline void GatherSlots(const Workspace& ws, GatheredSlots& out) {
  for (int s = 0; s < kSlots; ++s)
    for (int r = 0; r < 8; ++r) std::memcpy(&out.cells[s][4 * r], &ws.Codebook[SlotRowOffset(s, r)], 4);
}

#if defined(__SSE2__)
struct LoadedCell {
  __m128i lo, hi;
  explicit LoadedCell(const std::uint8_t* cell)
      : lo(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell))),
        hi(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16))) {}
  unsigned SadTo(const std::uint8_t* slot) const {
    const __m128i sum = _mm_add_epi64(_mm_sad_epu8(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot))),
                                      _mm_sad_epu8(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot + 16))));
    return static_cast<unsigned>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
  }
};
#else
struct LoadedCell {
  std::uint8_t levels[kCellBytes];
  explicit LoadedCell(const std::uint8_t* cell) { std::memcpy(levels, cell, kCellBytes); }
  unsigned SadTo(const std::uint8_t* slot) const {
    unsigned sum = 0;
    for (int i = 0; i < kCellBytes; ++i) sum += levels[i] > slot[i] ? levels[i] - slot[i] : slot[i] - levels[i];
    return sum;
  }
};
#endif

// The first slot whose SAD to the cell is below limit, or kSlots when there is none.
inline int FirstSlotBelow(const std::uint8_t* cell, const GatheredSlots& slots, std::uint32_t limit) {
  const LoadedCell c(cell);
  for (int s = 0; s < kSlots; ++s)
    if (c.SadTo(slots.cells[s]) < limit) return s;
  return kSlots;
}

// The slot with the least SAD to the cell; ties go to the lowest.
inline int NearestSlot(const std::uint8_t* cell, const GatheredSlots& slots) {
  const LoadedCell c(cell);
  int best = 0;
  unsigned bestSad = c.SadTo(slots.cells[0]);
  for (int s = 1; s < kSlots; ++s) {
    const unsigned sad = c.SadTo(slots.cells[s]);
    if (sad < bestSad) {
      bestSad = sad;
      best = s;
    }
  }
  return best;
}
