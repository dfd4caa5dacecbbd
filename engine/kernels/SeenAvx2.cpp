// The AVX2 version of the seen kernels; only this file of them is compiled for AVX2.
#include <immintrin.h>

#include "SeenKernels.h"

namespace {

// Eight slots at a time, as the SSE2 version's four.
SeenChoice Nearest(const std::int16_t* probe, const std::int16_t* table, const std::int32_t* bias) {
  __m256i pairs[kSeenPairs];
  for (int p = 0; p < kSeenPairs; ++p) {
    // Going through uint16_t keeps a negative value's sign out of the upper half: -1 becomes
    // 0x0000FFFF, leaving room for the pair's second value.
    const auto low = static_cast<std::uint16_t>(probe[2 * p]);
    const auto high = static_cast<std::uint16_t>(probe[2 * p + 1]);
    pairs[p] = _mm256_set1_epi32(static_cast<int>(low | static_cast<std::uint32_t>(high) << 16));
  }
  __m256i least = _mm256_set1_epi32(0x7FFFFFFF), at = _mm256_setzero_si256();
  __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i step = _mm256_set1_epi32(8);
  // The slot count is a multiple of 8, so there is no remainder to finish.
  for (int c = 0; c < kSeenTableSlots; c += 8, index = _mm256_add_epi32(index, step)) {
    __m256i dot = _mm256_setzero_si256();
    for (int p = 0; p < kSeenPairs; ++p) {
      const __m256i values =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 2 * (kSeenTableSlots * p + c)));
      // Each 32-bit lane gains probe[2p] and probe[2p + 1] times the same two values of its own
      // slot.
      dot = _mm256_add_epi32(dot, _mm256_madd_epi16(values, pairs[p]));
    }
    // The dot product is at most 32 x 8191 x 1023 = 268,140,576 in size; doubled and joined to a
    // bias below 2^30, the cost stays below the starting least of 0x7FFFFFFF.
    const __m256i cost =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias + c)), _mm256_add_epi32(dot, dot));
    const __m256i lower = _mm256_cmpgt_epi32(least, cost);
    least = _mm256_min_epi32(least, cost);
    at = _mm256_blendv_epi8(at, index, lower);
  }
  alignas(32) std::int32_t l[8], a[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), at);
  return FoldSeenLanes(l, a, 8);
}

}  // namespace

extern const SeenKernels kAvx2SeenKernels;
constinit const SeenKernels kAvx2SeenKernels = {"avx2", Nearest};
