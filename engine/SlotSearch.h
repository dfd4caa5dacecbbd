#pragma once
// Internal to the engine: the 32-byte sum of absolute differences at the heart of every codebook search.
#include <cstdint>
#include <cstring>

#include "Workspace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline unsigned Sad32(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
  const __m128i lo = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  const __m128i hi = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16)));
  const __m128i sum = _mm_add_epi64(lo, hi);
  return static_cast<unsigned>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
#else
  unsigned sum = 0;
  for (int i = 0; i < 32; ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return sum;
#endif
}

// All 256 slots gathered into 32 contiguous bytes each, so a search reads them in order.
struct GatheredSlots {
  alignas(16) std::uint8_t cells[kSlots][kCellBytes];
};

inline void GatherSlots(const Workspace& ws, GatheredSlots& out) {
  for (int s = 0; s < kSlots; ++s)
    for (int r = 0; r < 8; ++r) std::memcpy(&out.cells[s][4 * r], &ws.Codebook[SlotRowOffset(s, r)], 4);
}
